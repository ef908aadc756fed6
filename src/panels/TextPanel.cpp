#include "panels/TextPanel.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QEvent>
#include <QItemSelectionModel>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollArea>

#include <utility>

#include "chain/ChainEditor.h"
#include "controls/FilterView.h"
#include "effects/FilterClassRegistry.h"
#include "effects/text/TextFilter.h"
#include "model/EffectChain.h"
#include "panels/ControlFactory.h"
#include "panels/HandMadePanels.h"
#include "model/PlaybackClock.h"
#include "panels/PanelBuilder.h"
#include "panels/PanelBuilders.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControls.h"
#include "panels/PanelGeometry.h"
#include "platform/image/FilterRegistry.h"
#include "model/PlaybackClock.h"
#include "playback/PanelPlayback.h"
#include "playback/PlayedComposition.h"
#include "playback/PreviewSizes.h"

namespace textpanel {
namespace {

const QString kTextFilter = QStringLiteral("TextFilter");

// Opening, highlighting and closing of a pop-up's menu, told to the text effect so that the
// font preview follows the menu.
class FontMenuWatcher : public QObject
{
public:
    FontMenuWatcher(PanelPopUpButton *popUp, TextFilter *effect) : QObject(popUp), m_popUp(popUp), m_effect(effect)
    {
        popUp->view()->window()->installEventFilter(this);
        // The list's current item is the one under the pointer (the pop-up's own
        // "highlighted" is not told once its list has been replaced by the panels' dark one).
        connect(popUp->view()->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex &current) {
                    if (m_effect && m_popUp && current.isValid())
                        m_effect->menuWillHighlightItem(m_popUp->itemText(current.row()));
                });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_effect && event->type() == QEvent::Show)
            m_effect->menuWillOpen(m_effect->fontMenu());
        else if (m_effect && event->type() == QEvent::Hide)
            m_effect->menuDidClose();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<PanelPopUpButton> m_popUp;
    QPointer<TextFilter> m_effect;
};

// The free text field: several lines, wrapped in the field. Return (or leaving the field)
// commits the text; Shift or Alt with Return starts a new line. Each change typed (a key, a
// paste, a cut) is told as it is made, one set from outside is not.
class TextInputField : public QPlainTextEdit, public FilterTextFieldControl, public PanelActionSender
{
public:
    explicit TextInputField(std::function<void()> typed) : m_typed(std::move(typed))
    {
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_settingText && m_typed)
                m_typed();
        });
        setTabChangesFocus(true);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        QPalette colours = palette();
        colours.setColor(QPalette::Base, PanelStyle::inputFieldBackground());
        colours.setColor(QPalette::Text, Qt::white);
        setPalette(colours);
        QFont shown = font();
        shown.setPixelSize(14);
        setFont(shown);
    }
    QString identifier() const override { return QString::fromLatin1(PanelStyle::noComponentIdentifier); }
    QString stringValue() const override { return toPlainText(); }
    // A text set from outside (a project, a preset, undo) is the committed one; typing goes
    // on at its end, as in a line field.
    void setStringValue(const QString &value) override
    {
        const QScopedValueRollback setting(m_settingText, true);
        setPlainText(value);
        moveCursor(QTextCursor::End);
        m_committed = value;
    }
    // The text as last committed; commit() makes the text shown the committed one and
    // returns the one before.
    QString commit() { return std::exchange(m_committed, toPlainText()); }
    QString stringForObjectValue(const QVariant &value) const override { return value.toString(); }
    void setNeedsDisplay() override { viewport()->update(); }
    void setEditAction(std::function<void()> action) override { setAction(std::move(action)); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
            insertPlainText(QStringLiteral("\n"));
            return;
        }
        if (enter) {
            sendAction();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QPlainTextEdit::focusOutEvent(event);
        sendAction();
    }

private:
    QString m_committed;
    std::function<void()> m_typed;
    bool m_settingText = false;
};

// A new text starts over the whole composition at the player's time, at the pad's centre,
// its animations 5 s long, in the window's drawing layer.
MediaTime prepareEffect(PanelBuilder &builder, TextFilter &effect)
{
    const PanelPlayback &playback = builder.playback();
    const PlaybackClock &clock = builder.clock();
    const int32_t scale = clock.videoTimeScale() > 0 ? clock.videoTimeScale() : 600;
    effect.setImageRect(Rect());
    const Size preview = playback.currentPreviewSize();
    if (ChainEditor *editor = builder.controlFactory().chainEditor())
        editor->createCGLayerWithSize(preview.width, preview.height);
    effect.setCgLayer(builder.chain().cgLayer());
    effect.setAnimationStart(MediaTime::zero());
    effect.setAnimationEnd(playback.played().playerAsset ? playback.played().playerAsset->duration() : MediaTime::zero());
    effect.setStartPoint(QPointF(0.5, 0.5));
    effect.setTimeScale(scale);
    const MediaTime now = MediaTime::makeWithSeconds(clock.playerCurrentTime() + clock.compositionStartTime(), scale);
    effect.setCurrentTime(now);
    effect.setImageRect(Rect());
    effect.setPreviewScaling(playback.sizes().previewScaling);
    effect.setDrawingSize(preview);
    const MediaTime five = MediaTime::makeWithSeconds(5, scale);
    effect.setStartAnimationDuration(five);
    effect.setLiveAnimationDuration(five);
    effect.setEndAnimationDuration(five);
    return now;
}

} // namespace
} // namespace textpanel

TextPanel::Layout::Frames TextPanel::Layout::frames(double H0)
{
    Frames f;
    // Each pop-up 10 points above the label below it, each label 10 points above its control.
    f.endPopUp = QRectF(54, H0 + 10, 180, 26);
    f.endLabel = QRectF(44, H0 + 46, 200, 17);
    f.livePopUp = QRectF(54, H0 + 73, 180, 26);
    f.liveLabel = QRectF(44, H0 + 109, 200, 17);
    f.startPopUp = QRectF(54, H0 + 136, 180, 26);
    f.startLabel = QRectF(44, H0 + 172, 200, 17);
    f.blendPopUp = QRectF(54, H0 + 199, 180, 26);
    f.blendLabel = QRectF(44, H0 + 235, 200, 17);
    f.fontPopUp = QRectF(54, H0 + 262, 180, 26);
    f.fontLabel = QRectF(44, H0 + 298, 200, 17);
    f.textField = QRectF(17, H0 + 325, 200, 150);
    f.pad = QRectF(234, H0 + 350, 100, 100);
    f.padLabel = QRectF(234, H0 + 460, 100, 17);
    f.title = QRectF(75, H0 + 507, 200, 17);
    f.removeButton = QRectF(276, H0 + 514, 70, 19);
    f.pauseButton = QRectF(276, H0 + 494, 70, 19);
    return f;
}

void TextPanel::registerBuilders()
{
    const QString &name = textpanel::kTextFilter;
    if (PanelBuilders::isRealEffect(name))
        PanelBuilders::registerBuilder({name}, [](PanelBuilder &h, const QString &) { return prepareViewForTextFilter(h); });
}

FilterView *TextPanel::prepareViewForTextFilter(PanelBuilder &builder)
{
    using namespace HandMadePanels;
    FilterView *panel =
        builder.addFilter(textpanel::kTextFilter, nullptr, PanelViewMinYMargin, false, QStringLiteral("Text"));
    if (!panel)
        return nullptr;
    const double genericHeight = panel->height();
    growUnderneath(panel, Layout::growth);
    auto *effect = dynamic_cast<TextFilter *>(panelEffect(builder, panel));
    if (!effect)
        return panel;

    effect->createMenu();
    effect->createFontMenu();
    effect->createStartMenu();
    effect->createLiveMenu();
    effect->createEndMenu();
    const MediaTime now = textpanel::prepareEffect(builder, *effect);
    effect->setFiltersView(builder.views().scrollView);

    const Layout::Frames f = Layout::frames(genericHeight);
    addTitleAndButtons(builder, panel, QStringLiteral("Text"), f.title, f.removeButton, f.pauseButton);

    const auto menuRow = [&](const QRectF &frame, const QRectF &labelFrame, const QString &caption,
                             const QStringList &items, int selected, const QString &key) {
        PanelPopUpButton *popUp = addPopUp(builder, panel, effect, frame, items, selected, key);
        PanelGeometry::addControl(panel, blockLabel(builder, labelFrame, caption));
        return popUp;
    };
    menuRow(f.endPopUp, f.endLabel, QStringLiteral("Ending Animation"), effect->endMenu(), 0,
            QStringLiteral("inputSelectedEndAnimation"));
    PanelPopUpButton *live = menuRow(f.livePopUp, f.liveLabel, QStringLiteral("Live Animation"), effect->liveMenu(), 0,
                                     QStringLiteral("inputSelectedLiveAnimation"));
    // Following a path, the text offers only the live items that still act.
    effect->setLivePopUpButton(live);
    const QPointer<TextFilter> owner(effect);
    live->setItemsEnabledWhenOpening([owner] { return owner ? owner->menuWillOpen(owner->liveMenu()) : QList<bool>(); });
    menuRow(f.startPopUp, f.startLabel, QStringLiteral("Starting Animation"), effect->startMenu(), 0,
            QStringLiteral("inputSelectedStartAnimation"));
    menuRow(f.blendPopUp, f.blendLabel, QStringLiteral("Blend Mode"), effect->menu(), 8,
            QStringLiteral("inputSelectedFilter"));
    PanelPopUpButton *font = menuRow(f.fontPopUp, f.fontLabel, QStringLiteral("Font"), effect->fontMenu(),
                                     TextFonts::initialFaceIndex(effect->fontMenu()), QStringLiteral("inputSelectedFont"));
    // The preview belongs to the panel; the effect shows it while the font menu is open.
    auto *preview = new FontPreviewView(panel);
    effect->setTextPopover(preview);
    new textpanel::FontMenuWatcher(font, effect);

    addPositionPad(builder, panel, effect, {f.pad, f.padLabel, 0, now});

    // The text is no input of the effect's: the preview follows it as it is typed, and a
    // commit that changes it is an edit of the chain's, one undo step.
    ChainEditor *editor = &builder.editor();
    auto *field = new textpanel::TextInputField([editor, owner] {
        if (owner)
            editor->textFieldEdited(owner.data());
    });
    effect->setTextField(field);
    field->setAction([editor, owner, field] {
        const QString previous = field->commit();
        if (owner && field->stringValue() != previous)
            editor->textFieldCommitted(owner.data(), previous);
    });
    addAt(panel, field, f.textField);
    return panel;
}

// ---- The font preview ------------------------------------------------------------------------

FontPreviewView::FontPreviewView(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(300, 200);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 32));
    setPalette(dark);
    setAutoFillBackground(true);
    hide();
}

void FontPreviewView::setViewFont(const QFont &font)
{
    m_viewFont = font;
    // Points as pixels: 72 points is 72 pixels high whatever the screen's resolution.
    m_viewFont.setPixelSize(qMax(1, qRound(font.pointSizeF())));
    m_hasFont = true;
    update();
}

void FontPreviewView::showRelativeToView(QObject *filtersView)
{
    auto *anchor = qobject_cast<QWidget *>(filtersView);
    if (anchor) {
        // To the left of the column, level with its middle.
        const QPoint topLeft = anchor->mapToGlobal(QPoint(0, 0));
        move(topLeft.x() - width() - 8, topLeft.y() + std::max(0, (anchor->height() - height()) / 2));
    }
    show();
    raise();
}

void FontPreviewView::paintEvent(QPaintEvent *)
{
    if (!m_hasFont)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(m_viewFont);
    painter.setPen(Qt::white);
    const QFontMetricsF metrics(m_viewFont, this);
    const QString word = QStringLiteral("Text");
    const QString shown = metrics.elidedText(word, Qt::ElideRight, width());
    // The x-height band centred in the view.
    const double baseline = (height() + metrics.xHeight()) * 0.5;
    painter.drawText(QPointF((width() - metrics.horizontalAdvance(shown)) * 0.5, baseline), shown);
}
