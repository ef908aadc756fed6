/*
 * Shows one file at a time in a single shared window: a picture scaled to fit, a medium being
 * played, or just the file's name. showURL is the way in; it first stops the old medium and runs
 * the previous caller's end callback, and closing the window does the same. A player exists only
 * between playMedium and stopMedium, so the methods that use it check for one.
 */
#include "platform/foundation/RegularFile.h"
#include "app/PreviewPanel.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/foundation/FileTypes.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/mediaview/PlayerLayer.h"

namespace {

// Turns null if the panel is destroyed, and sharedPreviewPanel then makes a new one.
QPointer<PreviewPanel> sharedPanel;

} // namespace

PreviewPanel::PreviewPanel(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Preview"));
    setObjectName(QStringLiteral("qlPreviewPanel"));
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    // Without an explicit minimum the label would demand the size of its pixmap, and the window
    // could not be made smaller.
    m_label->setMinimumSize(160, 120);
    layout->addWidget(m_label, 1);
    m_playerLayer = new PlayerLayer(this);
    m_playerLayer->setMinimumSize(160, 90);
    m_playerLayer->hide();
    layout->addWidget(m_playerLayer, 1);
    m_playPauseButton = new QPushButton(this);
    m_playPauseButton->setObjectName(QStringLiteral("previewPlayPauseButton"));
    m_playPauseButton->hide();
    layout->addWidget(m_playPauseButton, 0, Qt::AlignHCenter);
    connect(m_playPauseButton, &QPushButton::clicked, this, &PreviewPanel::togglePlayback);
    resize(640, 480);
}

PreviewPanel::~PreviewPanel()
{
    // Members are destroyed before child widgets, so the layer must let go of the player here.
    stopMedium();
}

PreviewPanel *PreviewPanel::sharedPreviewPanel()
{
    if (!sharedPanel) {
        sharedPanel = new PreviewPanel;
        sharedPanel->setAttribute(Qt::WA_QuitOnClose, false);
    }
    return sharedPanel;
}

bool PreviewPanel::sharedPreviewPanelIsVisible()
{
    return sharedPanel && sharedPanel->isVisible();
}

void PreviewPanel::showURL(const QUrl &url, std::function<void()> endControl)
{
    // A new controller takes over: the previous one lets go of its file first.
    stopMedium();
    // Runs the old callback before the new one replaces it; this-> is needed because the parameter
    // hides the method.
    this->endControl();
    m_endControl = std::move(endControl);
    m_picture.reset();
    m_label->clear();
    m_label->show();
    const QString path = url.toLocalFile();
    // Only a regular file is looked at: a pipe named like a picture would stop the window.
    RegularFile regular(path);
    QFile file;
    const bool opened = regular.handTo(file);
    QImageReader reader(&file, QFileInfo(path).suffix().toLatin1());
    reader.setAutoTransform(true);
    // Pictures are shown fitted; anything bigger than a poster is not worth decoding here.
    if (opened && reader.canRead() && reader.size().width() * qint64(reader.size().height()) <= 100'000'000LL) {
        // 12000 x 8000 is 96,000,000 pixels and is decoded; 12000 x 9000 is 108,000,000 and falls
        // through to the file name.
        const QImage image = reader.read();
        if (!image.isNull())
            m_picture = std::make_unique<QPixmap>(QPixmap::fromImage(image));
    }
    if (!m_picture) {
        m_label->setText(QFileInfo(path).fileName());
        if (FileTypes::isAudiovisualFile(path))
            playMedium(url);
    }
    // An open panel that keeps its size gets no resize event, so a new picture is fitted here.
    fit();
    show();
    raise();
    activateWindow();
}

void PreviewPanel::playMedium(const QUrl &url)
{
    const PlayerItemRef item = PlayerItem::playerItemWithAsset(Asset::assetWithURL(url));
    if (!item)
        return;
    m_player = std::make_unique<Player>();
    // Connected before the item is set, so a status change during the replacement is not missed.
    connect(m_player.get(), &Player::currentItemStatusChanged, this, [this](int status) {
        if (status == PlayerItem::StatusReadyToPlay)
            mediumIsReady();
    });
    connect(m_player.get(), &Player::rateChanged, this, &PreviewPanel::updatePlayPauseTitle);
    m_player->replaceCurrentItemWithPlayerItem(item);
    m_playerLayer->setPlayer(m_player.get());
    m_playPauseButton->show();
    // Played from the start as soon as it opens, as a preview of a movie does.
    m_player->play();
    updatePlayPauseTitle();
    // An item that was ready beforehand may send no change. A second run of mediumIsReady does no
    // harm, as it only sets visibility.
    if (item->status() == PlayerItem::StatusReadyToPlay)
        mediumIsReady();
}

void PreviewPanel::mediumIsReady()
{
    const PlayerItemRef &item = m_player ? m_player->currentItem() : PlayerItemRef();
    if (!item || !item->asset())
        return;
    // A movie shows its picture; a sound keeps its name on show.
    const bool hasPicture = !item->asset()->tracksWithMediaType(MediaTypeVideo).empty();
    m_playerLayer->setVisible(hasPicture);
    m_label->setVisible(!hasPicture);
}

void PreviewPanel::stopMedium()
{
    if (!m_player)
        return;
    // Disconnected first, so pausing does not call back into the panel; the layer then drops its
    // pointer before the player is destroyed.
    m_player->disconnect(this);
    m_player->pause();
    m_playerLayer->setPlayer(nullptr);
    m_playerLayer->hide();
    m_playPauseButton->hide();
    m_player.reset();
}

void PreviewPanel::togglePlayback()
{
    if (!m_player)
        return;
    if (m_player->rate() != 0.0) {
        m_player->pause();
        return;
    }
    // Played to its end: again from the start.
    const PlayerItemRef &item = m_player->currentItem();
    // A 10 s item standing at 10 s is rewound; without a numeric duration the end cannot be told,
    // and it just plays on.
    if (item && item->duration().isNumeric() && m_player->currentTime() >= item->duration())
        m_player->seekToTime(MediaTime::zero());
    m_player->play();
}

void PreviewPanel::updatePlayPauseTitle()
{
    m_playPauseButton->setText(m_player && m_player->rate() != 0.0 ? tr("Pause") : tr("Play"));
}

void PreviewPanel::orderOut()
{
    close();
}

// The window is hidden, not deleted, so the shared panel can serve the next showURL.
void PreviewPanel::closeEvent(QCloseEvent *event)
{
    stopMedium();
    endControl();
    m_picture.reset();
    event->accept();
}

void PreviewPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fit();
}

void PreviewPanel::endControl()
{
    // Taken out of the member before it runs, so a callback that closes the panel or calls showURL
    // is not run twice, and one set meanwhile is not wiped.
    std::function<void()> end = std::move(m_endControl);
    m_endControl = nullptr;
    if (end)
        end();
}

// Scales from the kept original each time, so repeated resizing does not blur the picture. One of
// 4000 x 2000 in a 600 x 400 label becomes 600 x 300.
void PreviewPanel::fit()
{
    if (m_picture && !m_picture->isNull())
        m_label->setPixmap(m_picture->scaled(m_label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
