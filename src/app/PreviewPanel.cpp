#include "app/PreviewPanel.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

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
    m_label->setMinimumSize(160, 120);
    layout->addWidget(m_label);
    resize(640, 480);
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
    this->endControl();
    m_url = url;
    m_endControl = std::move(endControl);
    delete m_picture;
    m_picture = nullptr;
    const QString path = url.toLocalFile();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Pictures are shown fitted; anything bigger than a poster is not worth decoding here.
    if (reader.canRead() && reader.size().width() * qint64(reader.size().height()) <= 100'000'000LL) {
        const QImage image = reader.read();
        if (!image.isNull())
            m_picture = new QPixmap(QPixmap::fromImage(image));
    }
    if (!m_picture)
        m_label->setText(QFileInfo(path).fileName());
    fit();
    show();
    raise();
    activateWindow();
}

void PreviewPanel::orderOut()
{
    close();
}

void PreviewPanel::closeEvent(QCloseEvent *event)
{
    endControl();
    delete m_picture;
    m_picture = nullptr;
    m_url.clear();
    event->accept();
}

void PreviewPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fit();
}

void PreviewPanel::endControl()
{
    std::function<void()> end = std::move(m_endControl);
    m_endControl = nullptr;
    if (end)
        end();
}

void PreviewPanel::fit()
{
    if (m_picture && !m_picture->isNull())
        m_label->setPixmap(m_picture->scaled(m_label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
