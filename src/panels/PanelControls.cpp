#include "panels/PanelControls.h"

#include <QStandardItemModel>

#include <QColorDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QListView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "controls/CustomPopUpButtonCell.h"
#include "controls/TextFieldNumberFormatter.h"
#include "panels/PanelControlInfo.h"
#include "panels/PanelControlStyles.h"
#include "panels/PanelTextFieldDelegate.h"
#include "platform/image/Filter.h"

// ---- Sliders ----

PanelSlider::PanelSlider(QWidget *parent) : PanelSliderBase<QSlider>(parent)
{
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::StrongFocus);
}

void PanelSlider::setTintColor(const QColor &tint)
{
    m_tint = tint;
    // The slider is drawn in greys and then tinted: a grey groove with the tinted part
    // before the knob, and a light grey knob.
    setStyle(PanelSliderStyle::forTint(tint));
}

PanelDial::PanelDial(QWidget *parent) : PanelSliderBase<QDial>(parent)
{
    setWrapping(true);
    setNotchesVisible(false);
    setFocusPolicy(Qt::StrongFocus);
}

void PanelDial::mousePressEvent(QMouseEvent *event)
{
    // A dial moves to the pressed point before it goes down, so the jump would reach the
    // effect as an edit of its own, an undo step apart from the drag that follows. Down
    // first (for the press the dial takes), the jump is the drag's first value.
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton && minimum() != maximum())
        setSliderDown(true);
    PanelSliderBase<QDial>::mousePressEvent(event);
}

void PanelDial::setTintColor(const QColor &tint)
{
    m_tint = tint;
    QPalette p = palette();
    p.setColor(QPalette::Button, QColor(90, 90, 92));
    p.setColor(QPalette::Highlight, tint);
    p.setColor(QPalette::Dark, tint.darker(150));
    setPalette(p);
}

// ---- Value and text fields ----

PanelTextField::PanelTextField(QWidget *parent) : QLineEdit(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QLineEdit::returnPressed, this, [this] { sendAction(); });
}

PanelTextField::~PanelTextField()
{
    // The formatter is this field's validator: detach it before it goes.
    setValidator(nullptr);
}

void PanelTextField::setFormatter(std::unique_ptr<TextFieldNumberFormatter> formatter)
{
    setValidator(formatter.get());
    m_formatter = std::move(formatter);
}

double PanelTextField::floatValue() const
{
    if (m_formatter)
        return m_formatter->numberFromString(text()).value_or(0.0);
    bool ok = false;
    const double value = text().toDouble(&ok);
    return ok ? value : 0.0;
}

void PanelTextField::setFloatValue(double value)
{
    setText(stringForObjectValue(value));
}

void PanelTextField::bindFloatValue(Filter *object, const QString &key)
{
    disconnect(m_binding);
    m_boundObject = object;
    m_boundKey = key;
    if (!object)
        return;
    setFloatValue(object->numberForKey(key));
    m_binding = connect(object, &Filter::valueChanged, this, [this](const QString &changed) {
        if (changed == m_boundKey && m_boundObject)
            setFloatValue(m_boundObject->numberForKey(m_boundKey));
    });
}

QString PanelTextField::stringForObjectValue(const QVariant &value) const
{
    if (m_formatter)
        return m_formatter->stringFromNumber(value.toDouble());
    return value.toString();
}

bool PanelTextField::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // The delegate hook sends the action; the tab itself is carried out as well.
            if (auto *fieldDelegate = dynamic_cast<PanelTextFieldDelegate *>(delegate.data()))
                fieldDelegate->controlTextViewDoCommandBySelector(this, this, QByteArrayLiteral("insertTab:"));
            else
                sendAction();
        }
    }
    return QLineEdit::event(event);
}

// ---- Colour well ----

PanelColorWell::PanelColorWell(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, &PanelColorWell::activate);
}

PanelColorWell::~PanelColorWell()
{
    delete m_dialog.data();
}

void PanelColorWell::setColor(const QColor &color)
{
    if (!color.isValid())
        return;
    m_color = color;
    update();
}

void PanelColorWell::activate()
{
    if (!m_dialog) {
        // Top-level and non-modal: the user keeps editing while it is open.
        m_dialog = new QColorDialog(m_color);
        m_dialog->setOption(QColorDialog::NoButtons, true);
        m_dialog->setOption(QColorDialog::DontUseNativeDialog, true);
        m_dialog->setModal(false);
        connect(m_dialog.data(), &QColorDialog::currentColorChanged, this, [this](const QColor &color) {
            if (!color.isValid() || color == m_color)
                return;
            setColor(color);
            sendAction();
        });
    } else {
        const QSignalBlocker block(m_dialog.data());
        m_dialog->setCurrentColor(m_color);
    }
    m_dialog->show();
    m_dialog->raise();
}

void PanelColorWell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QRect r = rect();
    if (m_bordered) {
        painter.fillRect(r, QColor(150, 150, 152));
        r.adjust(2, 2, -2, -2);
    }
    painter.fillRect(r, m_color);
}

// ---- Pop-up ----

void PanelPopUpButton::showPopup()
{
    if (m_itemsEnabler) {
        const QList<bool> enabled = m_itemsEnabler();
        if (auto *items = qobject_cast<QStandardItemModel *>(model())) {
            for (int i = 0; i < items->rowCount(); ++i)
                if (QStandardItem *item = items->item(i))
                    item->setEnabled(i >= enabled.size() || enabled.at(i));
        }
    }
    QComboBox::showPopup();
}

PanelPopUpButton::PanelPopUpButton(QWidget *parent) : QComboBox(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFrame(false);
    // The dark menu: its list draws white text over a dark base.
    auto *list = new QListView(this);
    QPalette p = list->palette();
    p.setColor(QPalette::Base, QColor(40, 40, 42));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Highlight, QColor(5, 140, 207));
    p.setColor(QPalette::HighlightedText, Qt::white);
    list->setPalette(p);
    setView(list);
    connect(this, &QComboBox::activated, this, [this](int) { sendAction(); });
}

PanelPopUpButton::~PanelPopUpButton() = default;

void PanelPopUpButton::selectItemAtIndex(int index)
{
    if (index >= 0 && index < count())
        setCurrentIndex(index);
}

void PanelPopUpButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CustomPopUpButtonCell cell;
    cell.setHighlighted(view() && view()->isVisible());
    const QRectF frame(rect());
    cell.drawBorderAndBackgroundWithFrame(painter, frame, this);
    cell.drawTitle(painter, currentText(), frame, this);
}

// ---- Button ----

PanelButton::PanelButton(QWidget *parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    connect(this, &QAbstractButton::clicked, this, [this] { sendAction(); });
}
