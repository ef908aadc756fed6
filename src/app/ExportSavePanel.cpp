/*
 * Runs the export's save dialog and keeps the exporter's settings in step with it. The constructor
 * builds the pop-ups, fills them from the preferences and the working pixel format, and only then
 * connects them. After that each action writes its choice into the shared ExportSettings first and
 * refreshes what depends on it, because the estimate and the size fields are worked out from those
 * settings. Item indexes double as the stored values, so items are disabled rather than removed.
 * Ending goes through accept(), which settles the size and the file name, and then done(), which
 * reports the outcome once.
 */
#include "app/ExportSavePanel.h"

#include "app/ExportChoiceTitles.h"
#include "export/ExportSettings.h"
#include "export/VideoExporter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStandardItemModel>

#include <cmath>

namespace exportsavepanel {

// The sides a custom size may have.
constexpr unsigned kMinimumSide = 16;
constexpr unsigned kMaximumSide = 8192;

// Greys an item out and leaves it in its place, so the indexes after it still match the stored
// values. An index outside the model has no entry and is passed over.
void setItemOffered(QComboBox *box, int item, bool offered)
{
    if (auto *model = qobject_cast<QStandardItemModel *>(box->model()))
        if (QStandardItem *entry = model->item(item))
            entry->setEnabled(offered);
}

// False also for an index of -1 or past the end, which has no entry in the model.
bool itemIsOffered(const QComboBox *box, int item)
{
    const auto *model = qobject_cast<const QStandardItemModel *>(box->model());
    const QStandardItem *entry = model ? model->item(item) : nullptr;
    return entry && entry->isEnabled();
}

QComboBox *popUp(QWidget *parent, const char *name, const QStringList &titles)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(titles);
    return box;
}

// A stored preference index, or the fallback when it is past the pop-up's items.
int preferred(unsigned index, const QComboBox *box, int fallback)
{
    // With four qualities, a stored 3 is kept, while a stored 4 gives the fallback.
    return index < unsigned(box->count()) ? int(index) : fallback;
}

} // namespace exportsavepanel

using namespace exportsavepanel;

ExportSavePanel::ExportSavePanel(VideoExporter &exporter, const Setup &setup, QWidget *parent)
    : QFileDialog(parent, tr("Export")), m_exporter(exporter), m_setup(setup)
{
    setObjectName(QStringLiteral("exportPanel"));
    // Set before buildAccessory(): only Qt's own dialog has the grid layout the accessory is added
    // to and the name field that is looked up as "fileNameEdit".
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    buildAccessory();
    // The panel took its size before the settings' rows were added below its own: it opens
    // large enough for all of them and a list of files that can be read.
    resize(size().expandedTo(sizeHint()));

    ExportSettings &settings = m_exporter.settings();
    const double r = setup.videoRate;

    if (!setup.folder.isEmpty() && QFileInfo(setup.folder).isDir())
        setDirectory(setup.folder);
    // Container: fast exports are QuickTime movies only.
    setAllowedFileTypes(r > 4.0 ? QStringList{QStringLiteral("mov")} : allowedFileTypesOfContainer(0));
    // The extension is not shown: whatever part of the name the user selects and types over,
    // the name ends in one extension, the one typed or else the format's.
    selectFile(QFileInfo(setup.assetURL.toLocalFile()).completeBaseName() + QStringLiteral("_OMBREL"));
    // The name is already in the field here, so changing the allowed types also changes its
    // extension. Item 0 needs no second call, as its types were set above.
    const unsigned f = setup.preferences.outputVideoFormat;
    if (f < unsigned(saveDlgPopUpButtonVideo->count()) && r < 4.0) {
        saveDlgPopUpButtonVideo->setCurrentIndex(int(f));
        if (f == 1 || f == 2)
            setAllowedFileTypes(allowedFileTypesOfContainer(int(f)));
    } else {
        saveDlgPopUpButtonVideo->setCurrentIndex(0);
    }
    // A rate above 4 leaves only item 0 to choose, matching the single "mov" type allowed above.
    setItemOffered(saveDlgPopUpButtonVideo, 1, !(r > 4.0));
    setItemOffered(saveDlgPopUpButtonVideo, 2, !(r > 4.0));

    // Quality, size and audio quality from the preferences.
    saveDlgPopUpButtonQuality->setCurrentIndex(preferred(setup.preferences.videoQuality, saveDlgPopUpButtonQuality, 1));
    saveDlgPopUpButtonSize->setCurrentIndex(preferred(setup.preferences.outputVideoSize, saveDlgPopUpButtonSize, 0));
    saveDlgPopUpButtonAudioQuality->setCurrentIndex(
        preferred(setup.preferences.audioQuality, saveDlgPopUpButtonAudioQuality, 2));
    // Read back from the pop-ups and not from the preferences, so that a fallback taken for an
    // index out of range is also what the export uses.
    settings.savingQualityType = quint64(saveDlgPopUpButtonQuality->currentIndex());
    settings.assetWriterOutputSizeType = quint64(saveDlgPopUpButtonSize->currentIndex());
    settings.savingAudioQualityType = quint64(saveDlgPopUpButtonAudioQuality->currentIndex());

    // Codecs the engine cannot write are not offered.
    for (int codec = 0; codec < saveDlgPopUpButtonCodec->count(); ++codec)
        setItemOffered(saveDlgPopUpButtonCodec, codec, ExportSettings::codecIsAvailable(quint64(codec), setup.availableCodecs));

    // The codec by the working pixel format, the colour spaces it offers.
    const bool halfFloat = setup.workingPixelFormat == kCVPixelFormatType_64RGBAHalf;
    const int codec = setup.workingPixelFormat == kCVPixelFormatType_32BGRA ? ExportSettings::H264
                      : halfFloat                                           ? ExportSettings::ProRes422HQ
                                                                            : ExportSettings::HEVCMain10;
    selectCodec(codec);
    // Only H.264 withholds anything at this point: the other codecs that can be chosen above, HEVC
    // Main10 and ProRes 422 HQ, offer every colour space.
    for (int item = 0; item < saveDlgPopUpButtonColorSpace->count(); ++item)
        setItemOffered(saveDlgPopUpButtonColorSpace, item, codec != ExportSettings::H264 || colourSpaceIsOffered(item, codec));

    // The colour space from the preferences; a wide one brings the codec that offers it.
    const unsigned c = setup.preferences.outputColorSpace;
    if (c >= unsigned(saveDlgPopUpButtonColorSpace->count())) {
        saveDlgPopUpButtonColorSpace->setCurrentIndex(0);
        settings.savingColorSpaceType = 0;
    } else {
        // These are the spaces H.264 does not offer. With a BGRA working format and a stored space
        // of 3, the H.264 chosen above gives way to HEVC Main10, and every space is then enabled
        // because both codecs used here offer them all.
        if (c == 2 || c == 3 || c == 4 || c == 6 || c == 7) {
            selectCodec(halfFloat ? ExportSettings::ProRes422HQ : ExportSettings::HEVCMain10);
            for (int item = 0; item < saveDlgPopUpButtonColorSpace->count(); ++item)
                setItemOffered(saveDlgPopUpButtonColorSpace, item, true);
        }
        saveDlgPopUpButtonColorSpace->setCurrentIndex(int(c));
        settings.savingColorSpaceType = c;
    }
    // A codec the engine lacks falls back to H.264 where the user sees it, with the colour
    // spaces H.264 offers.
    if (!itemIsOffered(saveDlgPopUpButtonCodec, saveDlgPopUpButtonCodec->currentIndex())) {
        // Nothing is connected yet, so the codec's action is called by hand. It withholds the
        // spaces H.264 lacks and puts a selected one back to Source: a stored space of 3 ends as 0
        // here.
        selectCodec(ExportSettings::H264);
        updateSavePanelCodecType();
    }

    // The size fields: the custom size as last typed, the computed size otherwise.
    Size typed;
    // Only a custom size hands the stored sides to the exporter; for any other choice it gets a
    // default Size and works from the size setting already written above.
    if (setup.preferences.outputVideoSize == ExportSettings::CustomSize)
        typed = Size(setup.customWidth, setup.customHeight);
    const Size shown = m_exporter.getResizedVideoSize(typed);
    exportWTextField->setText(QString::number(qint64(std::trunc(shown.width))));
    exportHTextField->setText(QString::number(qint64(std::trunc(shown.height))));
    // Negative sides are raised to 0 before the conversion, since turning a negative double into
    // an unsigned integer is undefined.
    settings.savingWidthSize = quint64(std::max(0.0, std::trunc(shown.width)));
    settings.savingHeightSize = quint64(std::max(0.0, std::trunc(shown.height)));
    // Comes after the fields are filled: with a custom size it reads them back into the settings,
    // and empty fields would store 0.
    updateVideoSizeLabel();

    // The actions, connected once the panel shows its opening state.
    connect(saveDlgPopUpButtonVideo, &QComboBox::activated, this, &ExportSavePanel::updateSavePanelStringVideo);
    // The activated signal comes only from the user's choice, not from setCurrentIndex(). Code
    // that moves a pop-up must therefore write the setting itself, as selectCodec() and
    // offerColourSpaces() do.
    connect(saveDlgPopUpButtonQuality, &QComboBox::activated, this, &ExportSavePanel::updateSavePanelQualityType);
    connect(saveDlgPopUpButtonSize, &QComboBox::activated, this, &ExportSavePanel::updateSavePanelSizeType);
    connect(saveDlgPopUpButtonAudioQuality, &QComboBox::activated, this,
            &ExportSavePanel::updateSavePanelAudioQualityType);
    connect(saveDlgPopUpButtonCodec, &QComboBox::activated, this, &ExportSavePanel::updateSavePanelCodecType);
    connect(saveDlgPopUpButtonColorSpace, &QComboBox::activated, this, &ExportSavePanel::updateSavePanelColorSpaceType);
    // The settings and the estimate follow when a field is finished, not at each key, so the text
    // is not rewritten under the user's typing. The textEdited connections below only check the
    // size, and setText() does not set them off.
    connect(exportWTextField, &QLineEdit::editingFinished, this, &ExportSavePanel::updateSavePanelCustomSize);
    connect(exportHTextField, &QLineEdit::editingFinished, this, &ExportSavePanel::updateSavePanelCustomSize);
    connect(exportWTextField, &QLineEdit::textEdited, this, &ExportSavePanel::updateOkButton);
    connect(exportHTextField, &QLineEdit::textEdited, this, &ExportSavePanel::updateOkButton);
    // The dialog enables its button again as the name or the folder changes.
    if (auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        connect(name, &QLineEdit::textChanged, this, &ExportSavePanel::updateOkButton);
    connect(this, &QFileDialog::directoryEntered, this, &ExportSavePanel::updateOkButton);
    connect(this, &QFileDialog::currentChanged, this, &ExportSavePanel::updateOkButton);
}

// Must run before the preferences are applied, because their indexes are checked against the
// pop-ups' item counts.
void ExportSavePanel::buildAccessory()
{
    saveDlgAccessoryViewVideo = new QWidget(this);
    saveDlgAccessoryViewVideo->setObjectName(QStringLiteral("saveDlgAccessoryViewVideo"));
    auto *grid = new QGridLayout(saveDlgAccessoryViewVideo);
    grid->setContentsMargins(0, 6, 0, 0);

    // The choices under the names the preferences give them too.
    saveDlgPopUpButtonVideo = popUp(saveDlgAccessoryViewVideo, "saveDlgPopUpButtonVideo", ExportChoiceTitles::containers());
    saveDlgPopUpButtonQuality = popUp(saveDlgAccessoryViewVideo, "saveDlgPopUpButtonQuality", ExportChoiceTitles::qualities());
    // Custom goes after the six shared sizes and so becomes item 6; a size added to the shared
    // list would move it, while its index is compared with ExportSettings::CustomSize.
    saveDlgPopUpButtonSize =
        popUp(saveDlgAccessoryViewVideo, "saveDlgPopUpButtonSize", ExportChoiceTitles::sizes() << tr("Custom"));
    saveDlgPopUpButtonAudioQuality =
        popUp(saveDlgAccessoryViewVideo, "saveDlgPopUpButtonAudioQuality", ExportChoiceTitles::audioQualities());
    // The order has to follow the codec constants of ExportSettings, which are used directly as
    // item indexes.
    saveDlgPopUpButtonCodec =
        popUp(saveDlgAccessoryViewVideo, "saveDlgPopUpButtonCodec",
              {QStringLiteral("H.264"), QStringLiteral("HEVC"), QStringLiteral("HEVC Main10"), QStringLiteral("ProRes 422 HQ")});
    saveDlgPopUpButtonColorSpace =
        popUp(saveDlgAccessoryViewVideo, "saveDlgPopUpButtonColorSpace", ExportChoiceTitles::colourSpaces());

    // The validator only keeps the text a whole number of up to five digits. The real limits are
    // checked by customSizeIsValid().
    auto side = [this](const char *name) {
        auto *field = new QLineEdit(saveDlgAccessoryViewVideo);
        field->setObjectName(QString::fromLatin1(name));
        field->setValidator(new QIntValidator(0, 99999, field));
        field->setMaximumWidth(80);
        return field;
    };
    exportWTextField = side("exportWTextField");
    exportHTextField = side("exportHTextField");
    estimatedVideoSizeLabel = new QLabel(saveDlgAccessoryViewVideo);
    estimatedVideoSizeLabel->setObjectName(QStringLiteral("estimatedVideoSizeLabel"));

    auto label = [this](const QString &text) { return new QLabel(text, saveDlgAccessoryViewVideo); };
    grid->addWidget(label(tr("Format:")), 0, 0);
    grid->addWidget(saveDlgPopUpButtonVideo, 0, 1);
    grid->addWidget(label(tr("Codec:")), 0, 2);
    grid->addWidget(saveDlgPopUpButtonCodec, 0, 3);
    grid->addWidget(label(tr("Quality:")), 1, 0);
    grid->addWidget(saveDlgPopUpButtonQuality, 1, 1);
    grid->addWidget(label(tr("Colour space:")), 1, 2);
    grid->addWidget(saveDlgPopUpButtonColorSpace, 1, 3);
    grid->addWidget(label(tr("Size:")), 2, 0);
    grid->addWidget(saveDlgPopUpButtonSize, 2, 1);
    grid->addWidget(label(tr("Audio:")), 2, 2);
    grid->addWidget(saveDlgPopUpButtonAudioQuality, 2, 3);
    auto *sides = new QHBoxLayout;
    sides->addWidget(label(tr("W:")));
    sides->addWidget(exportWTextField);
    sides->addWidget(label(tr("H:")));
    sides->addWidget(exportHTextField);
    sides->addStretch();
    grid->addLayout(sides, 3, 1);
    grid->addWidget(label(tr("Estimated size:")), 3, 2);
    grid->addWidget(estimatedVideoSizeLabel, 3, 3);

    if (auto *panelGrid = qobject_cast<QGridLayout *>(layout())) {
        // The row count is taken before anything is added, as each added row raises it. The tags
        // go on the first new row and the accessory on the next, across all columns.
        const int row = panelGrid->rowCount();
        panelGrid->addWidget(label(tr("Tags:")), row, 0);
        tagsField = new QLineEdit(this);
        tagsField->setObjectName(QStringLiteral("tagsField"));
        panelGrid->addWidget(tagsField, row, 1, 1, panelGrid->columnCount() - 1);
        panelGrid->addWidget(saveDlgAccessoryViewVideo, row + 1, 0, 1, panelGrid->columnCount());
    }
}

// The first type is the one put on a name, and the others remain acceptable: with item 1, "clip"
// becomes "clip.mp4" but a typed "clip.mov" is kept.
QStringList ExportSavePanel::allowedFileTypesOfContainer(int item)
{
    switch (item) {
    case 1: return {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
    case 2: return {QStringLiteral("m4v"), QStringLiteral("mov"), QStringLiteral("mp4")};
    default: return {QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v")};
    }
}

// H.264 is left with items 0, 1 and 5, HEVC adds 2, and HEVC Main10 and ProRes 422 HQ take all
// eight.
bool ExportSavePanel::colourSpaceIsOffered(int colourSpace, int codec)
{
    switch (colourSpace) {
    case 2: return codec == ExportSettings::HEVC || codec == ExportSettings::HEVCMain10 || codec == ExportSettings::ProRes422HQ;
    case 3:
    case 4:
    case 6:
    case 7: return codec == ExportSettings::HEVCMain10 || codec == ExportSettings::ProRes422HQ;
    default: return true;
    }
}

// Replaces the dialog's filter and default suffix and moves the name to the new extension. An
// empty list is stored but leaves the filter and the name alone.
void ExportSavePanel::setAllowedFileTypes(const QStringList &types)
{
    m_allowedFileTypes = types;
    if (types.isEmpty())
        return;
    QStringList patterns;
    for (const QString &type : types)
        patterns << QStringLiteral("*.") + type;
    // The dialog puts the new filter's first extension in place of any the name ends in
    // ("take.2" would become "take.mov"): the name is kept, and only a container's extension
    // follows the format.
    auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    // Read before setNameFilters(), which may already have altered the field.
    const QString typed = name ? name->text() : QString();
    setNameFilters({tr("Movie (%1)").arg(patterns.join(QLatin1Char(' ')))});
    setDefaultSuffix(types.first());
    if (name) {
        // Going to mp4, "clip.mov" is cut to "clip." and becomes "clip.mp4", while "take.2" is put
        // back unchanged.
        const QString suffix = QFileInfo(typed).suffix();
        name->setText(isContainerExtension(suffix) ? typed.left(typed.size() - suffix.size()) + types.first() : typed);
    }
}

// The list of any container would do, since all three hold the same extensions in a different
// order.
bool ExportSavePanel::isContainerExtension(const QString &suffix)
{
    return allowedFileTypesOfContainer(0).contains(suffix, Qt::CaseInsensitive);
}

// Works on the name as typed and touches no file. With mov first among the allowed types,
// "clip.avi" becomes "clip.mov", "take.2" becomes "take.2.mov", and "clip.MP4" stays. When only
// mov is allowed, "clip.mp4" becomes "clip.mov".
QString ExportSavePanel::exportFileName(const QString &typed, const QStringList &allowed)
{
    QString name = typed.trimmed();
    if (name.isEmpty() || allowed.isEmpty())
        return name;
    const QString suffix = QFileInfo(name).suffix();
    if (allowed.contains(suffix, Qt::CaseInsensitive))
        return name;
    // Another file type's extension gives way to the format's; a number after a dot
    // ("take.2") or what names no file type is part of the name.
    bool number = false;
    // Only the success flag matters here; the number itself is dropped.
    suffix.toLongLong(&number);
    if (!suffix.isEmpty() && !number
        && (isContainerExtension(suffix) || !QMimeDatabase().mimeTypesForFileName(name).isEmpty()))
        name.chop(suffix.size() + 1);
    // A name typed with a dot at its end has an empty suffix and would otherwise give "clip..mov".
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name + QLatin1Char('.') + allowed.first();
}

// Moves the pop-up and the setting together but leaves the colour spaces alone: the caller has to
// bring those in line with the new codec.
void ExportSavePanel::selectCodec(int codec)
{
    saveDlgPopUpButtonCodec->setCurrentIndex(codec);
    m_exporter.settings().savingCodecType = quint64(codec);
}

void ExportSavePanel::offerColourSpaces(int codec)
{
    ExportSettings &settings = m_exporter.settings();
    // Items 0, 1 and 5 go with every codec and need no update. Changing from HEVC Main10 to HEVC
    // with item 3 selected withholds it and falls back to Source, whereas item 2 would stay
    // selected.
    for (int item : {2, 3, 4, 6, 7}) {
        const bool offered = colourSpaceIsOffered(item, codec);
        setItemOffered(saveDlgPopUpButtonColorSpace, item, offered);
        if (!offered && saveDlgPopUpButtonColorSpace->currentIndex() == item) {
            saveDlgPopUpButtonColorSpace->setCurrentIndex(0);
            settings.savingColorSpaceType = 0;
        }
    }
}

// ---- Actions ----------------------------------------------------------------------------------

void ExportSavePanel::updateSavePanelStringVideo()
{
    // No export setting is written for the container: the choice takes effect through the name's
    // extension.
    setAllowedFileTypes(allowedFileTypesOfContainer(saveDlgPopUpButtonVideo->currentIndex()));
}

void ExportSavePanel::updateSavePanelQualityType()
{
    m_exporter.settings().savingQualityType = quint64(saveDlgPopUpButtonQuality->currentIndex());
    updateVideoSizeLabel();
}

void ExportSavePanel::updateSavePanelSizeType()
{
    // Written before the refresh, which reads this setting to decide whether the size fields can
    // be typed in.
    m_exporter.settings().assetWriterOutputSizeType = quint64(saveDlgPopUpButtonSize->currentIndex());
    updateVideoSizeLabel();
}

void ExportSavePanel::updateSavePanelAudioQualityType()
{
    m_exporter.settings().savingAudioQualityType = quint64(saveDlgPopUpButtonAudioQuality->currentIndex());
    updateVideoSizeLabel();
}

void ExportSavePanel::updateSavePanelCodecType()
{
    m_exporter.settings().savingCodecType = quint64(saveDlgPopUpButtonCodec->currentIndex());
    // Before the estimate, so that a colour space the new codec lacks is already reset when the
    // settings are read.
    offerColourSpaces(saveDlgPopUpButtonCodec->currentIndex());
    updateVideoSizeLabel();
}

void ExportSavePanel::updateSavePanelColorSpaceType()
{
    m_exporter.settings().savingColorSpaceType = quint64(saveDlgPopUpButtonColorSpace->currentIndex());
}

void ExportSavePanel::updateSavePanelCustomSize()
{
    // The refresh itself copies both fields into the settings when the size is custom.
    updateVideoSizeLabel();
}

// Empty text, zero and negative numbers all give 0, which lies below the least side and so fails
// customSizeIsValid().
unsigned ExportSavePanel::fieldValue(const QLineEdit *field) const
{
    bool ok = false;
    const int value = field->text().toInt(&ok);
    return ok && value > 0 ? unsigned(value) : 0;
}

// Typed sides go into the settings first, then the estimate is made from them, then the fields
// show the size the exporter gives.
void ExportSavePanel::updateVideoSizeLabel()
{
    ExportSettings &settings = m_exporter.settings();
    const bool custom = settings.assetWriterOutputSizeType == ExportSettings::CustomSize;
    if (custom) {
        settings.savingWidthSize = fieldValue(exportWTextField);
        settings.savingHeightSize = fieldValue(exportHTextField);
    }
    // Only a custom size is typed; the others are shown.
    exportWTextField->setReadOnly(!custom);
    exportHTextField->setReadOnly(!custom);
    const double bytes = m_exporter.estimateVideoSize();
    estimatedVideoSizeLabel->setText(ExportSettings::estimateLabel(bytes));
    // Without an estimate the fields keep their text.
    if (bytes > 0) {
        const Size shown = m_exporter.getResizedVideoSize(Size(double(settings.savingWidthSize), double(settings.savingHeightSize)));
        exportWTextField->setText(QString::number(qint64(std::trunc(shown.width))));
        exportHTextField->setText(QString::number(qint64(std::trunc(shown.height))));
    }
    // Last, because the check reads the fields as they now stand.
    updateOkButton();
}

bool ExportSavePanel::customSizeIsValid() const
{
    // Sides shown for the other sizes are not typed, so they are not held to the limits.
    if (m_exporter.settings().assetWriterOutputSizeType != ExportSettings::CustomSize)
        return true;
    const unsigned w = fieldValue(exportWTextField), h = fieldValue(exportHTextField);
    return w >= kMinimumSide && w <= kMaximumSide && h >= kMinimumSide && h <= kMaximumSide;
}

void ExportSavePanel::updateOkButton()
{
    if (auto *buttons = findChild<QDialogButtonBox *>())
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Save); ok && !customSizeIsValid())
            ok->setEnabled(false);
}

// ---- Ending -----------------------------------------------------------------------------------

QVariantList ExportSavePanel::exportRequest() const
{
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty())
        return {};
    // The address comes first and the tags, if any, follow as one list element: "a, ,b" gives a
    // and b, and a field of commas and spaces adds nothing.
    QVariantList request{QUrl::fromLocalFile(chosen.first())};
    QStringList tags;
    if (tagsField)
        for (const QString &tag : tagsField->text().split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!tag.trimmed().isEmpty())
                tags << tag.trimmed();
    if (!tags.isEmpty())
        request.append(tags);
    return request;
}

// Settles everything the request is read from before the dialog closes; each early return leaves
// the panel open with nothing reported.
void ExportSavePanel::accept()
{
    if (!customSizeIsValid())
        return;
    // The typed size is the one written even when its field was not left.
    if (m_exporter.settings().assetWriterOutputSizeType == ExportSettings::CustomSize) {
        m_exporter.settings().savingWidthSize = fieldValue(exportWTextField);
        m_exporter.settings().savingHeightSize = fieldValue(exportHTextField);
    }
    // The name with the extension it is written with. A folder typed there is opened, as the
    // panel opens any folder, and takes no extension.
    if (auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
        const QString typed = name->text().trimmed();
        // A relative name is looked up in the folder the dialog shows, an absolute one as it
        // stands.
        const QFileInfo folder(QDir(directory()), typed);
        if (!typed.isEmpty() && folder.isDir()) {
            setDirectory(folder.absoluteFilePath());
            name->clear();
            return;
        }
        // A folder that is not there is not a name to write to.
        if (typed.endsWith(QLatin1Char('/')))
            return;
        // The full name goes into the field before the base class runs, so the dialog's question
        // about replacing a file concerns the file that will be written.
        const QString chosen = exportFileName(name->text(), m_allowedFileTypes);
        if (chosen != name->text())
            name->setText(chosen);
    }
    QFileDialog::accept();
}

// Both OK and Cancel end here. The request is built and sent while the dialog is still open, and
// the flag lets a panel report only once, so each export needs a new panel.
void ExportSavePanel::done(int result)
{
    if (!m_reported) {
        m_reported = true;
        if (result == QDialog::Accepted)
            emit exportRequested(exportRequest());
        else
            emit cancelled();
    }
    QFileDialog::done(result);
}
