// The panel operations of the front: the generic builder (panels/PanelBuilder) and the
// control factories (panels/ControlFactory) own the work; the controller is their host.

#include "app/GLVideoController.h"

#include "controls/IntegerFormatter.h"
#include "controls/TextFieldNumberFormatter.h"
#include "panels/ControlFactory.h"
#include "panels/MediaViews.h"
#include "panels/PanelBuilder.h"

// Made by the constructor; the bound controls follow the front's viewControlsEnabled.
void GLVideoController::createPanelBuilder()
{
    m_mediaViews = std::make_unique<MediaViews>(*this);
    m_controlFactory = std::make_unique<ControlFactory>(*this);
    connect(this, &GLVideoController::viewControlsEnabledChanged, m_controlFactory.get(),
            &ControlFactory::viewControlsEnabledChanged);
    m_panelBuilder = std::make_unique<PanelBuilder>(*this, *m_controlFactory);
}

ControlFactory &GLVideoController::controlFactory()
{
    return *m_controlFactory;
}

PanelBuilder &GLVideoController::panelBuilder()
{
    return *m_panelBuilder;
}

void GLVideoController::addPanelRecord(QWidget *panel, const FilterPanelRecordRef &record)
{
    panelRecords().append({QPointer<QWidget>(panel), record});
}

// ---- Control factories ------------------------------------------------------------------

QAbstractSlider *GLVideoController::sliderBlockWithInfo(const SliderBlockInfo &info)
{
    return controlFactory().sliderBlockWithInfo(info);
}

QLabel *GLVideoController::labelBlockWithInfo(const ControlBlockInfo &info, const QString &labelString)
{
    return controlFactory().labelBlockWithInfo(info, labelString);
}

PanelTextField *GLVideoController::textFieldBlockWithInfo(const ControlBlockInfo &info, Filter *object,
                                                         const QString &keyPath)
{
    return controlFactory().textFieldBlockWithInfo(info, object, keyPath);
}

PanelTextField *GLVideoController::textFieldVectorBlockWithInfo(const ControlBlockInfo &info)
{
    return controlFactory().textFieldVectorBlockWithInfo(info);
}

PanelTextField *GLVideoController::textFieldTransitionBlockWithInfo(const ControlBlockInfo &info)
{
    return controlFactory().textFieldTransitionBlockWithInfo(info);
}

PanelTextField *GLVideoController::textFieldTrimBlockWithInfo(const ControlBlockInfo &info)
{
    return controlFactory().textFieldTrimBlockWithInfo(info);
}

PanelTextField *GLVideoController::textFieldInputBlockWithInfo(const ControlBlockInfo &info)
{
    return controlFactory().textFieldInputBlockWithInfo(info);
}

PanelColorWell *GLVideoController::colorWellBlockWithInfo(const ControlBlockInfo &info, const QColor &color)
{
    return controlFactory().colorWellBlockWithInfo(info, color);
}

PanelButton *GLVideoController::titledButtonWithInfo(const ControlBlockInfo &info, const QString &title,
                                                     const char *action)
{
    return controlFactory().titledButtonWithInfo(info, title, action);
}

PanelPopUpButton *GLVideoController::popUpButtonBlockWithInfo(const ControlBlockInfo &info)
{
    return controlFactory().popUpButtonBlockWithInfo(info);
}

BorderedImageView *GLVideoController::imageViewBlockWithInfo(const ControlBlockInfo &info)
{
    return controlFactory().imageViewBlockWithInfo(info);
}

QString GLVideoController::verifyString(const QString &text)
{
    return ControlFactory::verifyString(text);
}

std::unique_ptr<TextFieldNumberFormatter> GLVideoController::formatterForTextField()
{
    return ControlFactory::formatterForTextField();
}

IntegerFormatter GLVideoController::integerFormatter()
{
    return ControlFactory::integerFormatter();
}

bool GLVideoController::controlTextViewDoCommandBySelector(QObject *control, QObject *textView,
                                                            const QByteArray &command)
{
    return ControlFactory::controlTextViewDoCommandBySelector(control, textView, command);
}

void GLVideoController::bindToViewControlsEnabled(QObject *object, const char *property)
{
    controlFactory().bindToViewControlsEnabled(object, property);
}

void GLVideoController::unbindFromViewControlsEnabled(QObject *object)
{
    controlFactory().unbindFromViewControlsEnabled(object);
}

// ---- The generic builder ----------------------------------------------------------------

FilterView *GLVideoController::createViewForFilterName(const QString &name)
{
    return panelBuilder().createViewForFilterName(name);
}

FilterView *GLVideoController::addFilter(const QString &name, FilterView *toView, quint64 maskOption,
                                         bool completeView, const QString &title)
{
    return panelBuilder().addFilter(name, toView, maskOption, completeView, title);
}

FilterEntryRef GLVideoController::newFilterEntry(std::shared_ptr<Filter> effect) const
{
    return m_panelBuilder->newFilterEntry(std::move(effect));
}
