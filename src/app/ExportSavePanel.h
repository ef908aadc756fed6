#pragma once

#include "platform/image/PixelBuffer.h"

#include <QFileDialog>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

class QComboBox;
class QLabel;
class QLineEdit;
class VideoExporter;

// The export's save panel: a file dialog of its own (never the desktop's, so that it carries
// the accessory) with the six pop-ups of the export settings (container, quality, size,
// audio quality, codec, colour space), the custom width and height, the estimated file size
// and a tags field. It sets the window's export settings from the export preferences and the
// working video when it opens, writes every choice into them at once, keeps the colour
// spaces the codec allows and shows the estimate. OK asks for the export of the chosen file
// (exportRequested, [URL] or [URL, tags]); Cancel is reported as cancelled. Main thread.
class ExportSavePanel : public QFileDialog
{
    Q_OBJECT

public:
    // The export preferences, as stored indexes (an index past a pop-up's items falls back).
    struct Preferences
    {
        unsigned outputVideoFormat = 0;
        unsigned videoQuality = 1;
        unsigned outputVideoSize = 0;
        unsigned audioQuality = 2;
        unsigned outputColorSpace = 0;
    };
    // What the panel reads of its window when it opens.
    struct Setup
    {
        double videoRate = 1.0;
        // The document's medium: the proposed name is its name followed by "_OMBREL".
        QUrl assetURL;
        // The working pixel format: BGRA opens with H.264, half-float RGBA with ProRes 422
        // HQ, any other with HEVC Main10.
        OSType workingPixelFormat = kCVPixelFormatType_32BGRA;
        // The codecs the media engine can write; the others are disabled.
        QStringList availableCodecs;
        Preferences preferences;
        // The custom width and height last typed in this window (0: none yet).
        unsigned customWidth = 0, customHeight = 0;
        // The folder the last export panel closed on: this one opens there (empty, or no
        // longer a folder: the panel's own).
        QString folder;
    };

    ExportSavePanel(VideoExporter &exporter, const Setup &setup, QWidget *parent = nullptr);

    // The extensions the panel allows, the first one put on the name.
    QStringList allowedFileTypes() const { return m_allowedFileTypes; }
    // Whether OK is possible: a custom size needs both sides within 16 … 8192.
    bool customSizeIsValid() const;
    // The export request of the chosen file.
    QVariantList exportRequest() const;

    // ---- The accessory's actions ------------------------------------------------------------
    void updateSavePanelStringVideo();
    void updateSavePanelQualityType();
    void updateSavePanelSizeType();
    void updateSavePanelAudioQualityType();
    void updateSavePanelCodecType();
    void updateSavePanelColorSpaceType();
    void updateSavePanelCustomSize();
    // The estimate label and the size fields.
    void updateVideoSizeLabel();

    // ---- Outlets ------------------------------------------------------------------------------
    QWidget *saveDlgAccessoryViewVideo = nullptr;
    QComboBox *saveDlgPopUpButtonVideo = nullptr;
    QComboBox *saveDlgPopUpButtonQuality = nullptr;
    QComboBox *saveDlgPopUpButtonSize = nullptr;
    QComboBox *saveDlgPopUpButtonAudioQuality = nullptr;
    QComboBox *saveDlgPopUpButtonCodec = nullptr;
    QComboBox *saveDlgPopUpButtonColorSpace = nullptr;
    QLineEdit *exportWTextField = nullptr;
    QLineEdit *exportHTextField = nullptr;
    QLabel *estimatedVideoSizeLabel = nullptr;
    QLineEdit *tagsField = nullptr;

    // The container items' lists of allowed types.
    static QStringList allowedFileTypesOfContainer(int item);
    // Whether a colour-space item is offered with a codec.
    static bool colourSpaceIsOffered(int colourSpace, int codec);

signals:
    void exportRequested(const QVariantList &request);
    void cancelled();

public slots:
    void accept() override;

protected:
    void done(int result) override;

private:
    void buildAccessory();
    void setAllowedFileTypes(const QStringList &types);
    // "mov", "mp4" or "m4v", in any case.
    static bool isContainerExtension(const QString &suffix);
    // The file name written for a typed name: kept when it ends in an allowed extension (in
    // any case); else with the first allowed extension in place of another file type's, or
    // added.
    static QString exportFileName(const QString &typed, const QStringList &allowed);
    // Offers or withholds colour-space items by the codec.
    void offerColourSpaces(int codec);
    void selectCodec(int codec);
    void updateOkButton();
    // The sizes in the fields, as integers (0 when not one).
    unsigned fieldValue(const QLineEdit *field) const;

    VideoExporter &m_exporter;
    Setup m_setup;
    QStringList m_allowedFileTypes;
    bool m_reported = false;
};
