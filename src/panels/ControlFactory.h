#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class BorderedImageView;
class LibraryBrowserController;
class Filter;
class IntegerFormatter;
class PanelButton;
class PanelColorWell;
class ChainEditor;
class MediaView;
class MusicView;
class PanelPopUpButton;
class PanelTextField;
class QAbstractSlider;
class QByteArray;
class QColor;
class QLabel;
class TextFieldNumberFormatter;
struct ControlBlockInfo;
struct SliderBlockInfo;

// The control factories of the effect panels: every control of a panel is made here, so
// that all panels share one look and every control is wired to the window (main thread).
//
// Each factory makes a new control, configured completely: its frame (kept in the panel's
// bottom-left coordinates until it is put into a panel with PanelGeometry::addControl), its
// autoresizing mask and the shared dark look. A parameter control sends its edits to the
// binding the chain's editor gives it once its panel is whole (ChainEditor::bindPanelControls);
// a panel's buttons send their clicks to the chain's editor it is given. The caller owns the
// control.
class ControlFactory : public QObject
{
    Q_OBJECT

public:
    explicit ControlFactory(QObject *parent = nullptr);
    ~ControlFactory() override;

    // The library the media wells browse, once the window has it (none: they browse none).
    void setLibraryController(LibraryBrowserController *library);

    // The editor of the chain the panels' buttons remove and pause effects of (the window's
    // is made after its factories and handed over then); null: the buttons act on nothing.
    void setChainEditor(ChainEditor *editor) { m_chainEditor = editor; }
    ChainEditor *chainEditor() const { return m_chainEditor; }
    // Whether the editing controls take input (the window's viewControlsEnabled, false until
    // it is given); the bound controls follow each change.
    bool viewControlsEnabled() const { return m_viewControlsEnabled; }
    void setViewControlsEnabled(bool enabled);

    // Slider: linear or circular (a wrapping dial), tinted by the panel colour code, its
    // edits sent while dragging.
    QAbstractSlider *sliderBlockWithInfo(const SliderBlockInfo &info);
    // A read-only centred label in the label colour of info.colorCode at info.fontSize points.
    QLabel *labelBlockWithInfo(const ControlBlockInfo &info, const QString &labelString);
    // Value fields, committed on Return or Tab only. The slider's field shows `keyPath` of
    // `object` and follows its changes; a vector component field takes its identifier from
    // info.index and allows negative numbers; the fade and trim fields refuse negative
    // numbers and follow viewControlsEnabled.
    PanelTextField *textFieldBlockWithInfo(const ControlBlockInfo &info, Filter *object, const QString &keyPath);
    PanelTextField *textFieldVectorBlockWithInfo(const ControlBlockInfo &info);
    PanelTextField *textFieldTransitionBlockWithInfo(const ControlBlockInfo &info);
    PanelTextField *textFieldTrimBlockWithInfo(const ControlBlockInfo &info);
    // The text effect's free text field: no formatter, left-aligned.
    PanelTextField *textFieldInputBlockWithInfo(const ControlBlockInfo &info);
    // A colour well with a non-modal colour dialog.
    PanelColorWell *colorWellBlockWithInfo(const ControlBlockInfo &info, const QColor &color);
    // A panel's button: "Remove" takes its panel out of the chain, "Pause" (a toggle, on
    // while the effect is active) pauses and resumes its effect, each through the
    // chain editor; it follows viewControlsEnabled. An empty title leaves it untitled.
    enum class PanelButtonRole { Remove, Pause };
    PanelButton *titledButtonWithInfo(const ControlBlockInfo &info, const QString &title, PanelButtonRole role);
    // A dark pop-up button without items.
    PanelPopUpButton *popUpButtonBlockWithInfo(const ControlBlockInfo &info);
    // A media well: border colour type info.autoresizingMask (that field's meaning here),
    // editable, given the window's library controller, no autoresizing; it accepts drops
    // while viewControlsEnabled, and each new "image" of it is told by mediaWellImageChanged.
    BorderedImageView *imageViewBlockWithInfo(const ControlBlockInfo &info);
    // The media well of a layer effect (a picture or a video), wired as the image wells:
    // border colour type info.autoresizingMask, the window's library, drops while
    // viewControlsEnabled, each new "image" told.
    MediaView *mediaViewBlockWithInfo(const ControlBlockInfo &info);
    // The audio well of a music effect, wired as the media wells: frame colour type
    // info.autoresizingMask, the window's library, drops while viewControlsEnabled, each new
    // "image" told.
    MusicView *musicViewBlockWithInfo(const ControlBlockInfo &info);
    // The text with a space put between every lower-case and upper-case ASCII letter that
    // meet ("HighlightAmount" → "Highlight Amount").
    static QString verifyString(const QString &text);
    // A new formatter of the value fields (0.001, 0 to 2 fraction digits, no grouping,
    // negatives allowed), and a new whole-number formatter (reads the fields' identifiers).
    static std::unique_ptr<TextFieldNumberFormatter> formatterForTextField();
    static IntegerFormatter integerFormatter();
    // The value fields' delegate hook: for "insertTab:" the control sends its own action
    // once. Always false, so the field still carries the command out (Tab moves the focus).
    static bool controlTextViewDoCommandBySelector(QObject *control, QObject *textView, const QByteArray &command);

    // Keeps `property` of `object` ("enabled", "acceptsDraggedMedia", "acceptsMouseEvents")
    // equal to viewControlsEnabled, now and at every change; the object lists the
    // property in its "viewControlsEnabledBindings". Unbinding drops every such binding of it.
    void bindToViewControlsEnabled(QObject *object, const char *property);
    void unbindFromViewControlsEnabled(QObject *object);

signals:
    // viewControlsEnabled changed.
    void viewControlsEnabledChanged();
    // A panel media well has a new "image" (the effect whose well it is takes it).
    void mediaWellImageChanged(QObject *well);

private:
    // A field of a panel with the shared look.
    PanelTextField *makeField(const ControlBlockInfo &info, const QString &identifier, const QColor &background);
    PanelTextField *makeValueField(const ControlBlockInfo &info, const QString &identifier, bool allowsNegativeNumbers);

    QPointer<LibraryBrowserController> m_library;
    ChainEditor *m_chainEditor = nullptr;
    bool m_viewControlsEnabled = false;
};
