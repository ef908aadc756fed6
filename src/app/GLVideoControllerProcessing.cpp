// The processing sheet of the window's long tasks (the clip reversal; the export reuses it),
// and the empty black tracks the clip list makes.

#include "app/GLVideoController.h"

#include <QLabel>
#include <QPushButton>

#include "composition/CutCompositionController.h"
#include "composition/EmptyTrackMaker.h"
#include "composition/VideoCompositionController.h"
#include "controls/ProcessingSheet.h"
#include "timeline/TimelineView.h"

void GLVideoController::beginProcessingSheet(const QString &text, const QString &percent, std::function<void()> stop)
{
    QWidget *window = outlets().videoView ? outlets().videoView->window() : nullptr;
    auto *sheet = qobject_cast<ProcessingSheet *>(outlets().processingWindow);
    if (!sheet) {
        sheet = new ProcessingSheet(window);
        outlets().processingWindow = sheet;
        outlets().processingText = sheet->textLabel();
        outlets().processingPercentLabel = sheet->percentLabel();
        outlets().processingButton = sheet->stopButton();
        connect(sheet, &ProcessingSheet::stopRequested, this, [this] { stopVideoProcessingFrom(outlets().processingButton); });
    }
    m_processingStop = std::move(stop);
    sheet->begin(window, text, percent);
}

void GLVideoController::setProcessingText(const QString &text)
{
    if (outlets().processingText)
        outlets().processingText->setText(text);
}

void GLVideoController::setProcessingPercent(const QString &percent)
{
    if (auto *sheet = qobject_cast<ProcessingSheet *>(outlets().processingWindow))
        sheet->setPercent(percent);
    else if (outlets().processingPercentLabel)
        outlets().processingPercentLabel->setText(percent);
}

void GLVideoController::endProcessingSheet()
{
    m_processingStop = nullptr;
    if (auto *sheet = qobject_cast<ProcessingSheet *>(outlets().processingWindow))
        sheet->end();
    else if (outlets().processingWindow)
        outlets().processingWindow->hide();
}

void GLVideoController::stopVideoProcessingFrom(QObject *)
{
    if (outlets().processingButton && !outlets().processingButton->isChecked())
        outlets().processingButton->setChecked(true);
    if (m_processingStop)
        m_processingStop();
}

void GLVideoController::exportEmptyTrackOfDuration(const QVariant &sender)
{
    if (!outlets().videoCompositionController)
        return;
    bool number = false;
    const double seconds = sender.toDouble(&number);
    const bool fromButton = !number || sender.typeId() == QMetaType::QObjectStar;
    outlets().videoCompositionController->emptyTracks().exportEmptyTrackOfDuration(fromButton ? std::nullopt
                                                                                     : std::optional<double>(seconds));
}

void GLVideoController::addEmptyTrackAtCurrentTime(const QUrl &url)
{
    if (outlets().videoCompositionController)
        outlets().videoCompositionController->emptyTracks().addEmptyTrackAtCurrentTime(url);
}

void GLVideoController::splitClipAtFraction(qsizetype index, double fraction)
{
    if (!outlets().videoCompositionController || !outlets().cutCompositionController)
        return;
    TimelineView *timeline = outlets().timelineView;
    if (timeline) {
        timeline->setCutSplitStart(0.0);
        timeline->setCutSplitEnd(fraction);
        timeline->setLastCutSplitBlock(index);
    }
    outlets().videoCompositionController->setIndexOfMenuItem(index);
    outlets().cutCompositionController->splitVideoTimeline(CutSplitBand{0.0, fraction, index});
    if (timeline) {
        timeline->setCutSplitStart(0.0);
        timeline->setCutSplitEnd(1.0);
        timeline->setLastCutSplitBlock(TimelineView::NotFound);
    }
}
