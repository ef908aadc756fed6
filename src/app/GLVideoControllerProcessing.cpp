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
    QWidget *window = videoView() ? videoView()->window() : nullptr;
    auto *sheet = qobject_cast<ProcessingSheet *>(processingWindow());
    if (!sheet) {
        sheet = new ProcessingSheet(window);
        setProcessingWindow(sheet);
        setProcessingText(sheet->textLabel());
        setProcessingPercentLabel(sheet->percentLabel());
        setProcessingButton(sheet->stopButton());
        connect(sheet, &ProcessingSheet::stopRequested, this, [this] { stopVideoProcessingFrom(processingButton()); });
    }
    m_processingStop = std::move(stop);
    setStopVideoProcessing(false);
    sheet->begin(window, text, percent);
}

void GLVideoController::setProcessingText(const QString &text)
{
    if (processingText())
        processingText()->setText(text);
}

void GLVideoController::setProcessingPercent(const QString &percent)
{
    if (auto *sheet = qobject_cast<ProcessingSheet *>(processingWindow()))
        sheet->setPercent(percent);
    else if (processingPercentLabel())
        processingPercentLabel()->setText(percent);
}

void GLVideoController::endProcessingSheet()
{
    m_processingStop = nullptr;
    if (auto *sheet = qobject_cast<ProcessingSheet *>(processingWindow()))
        sheet->end();
    else if (processingWindow())
        processingWindow()->hide();
}

void GLVideoController::stopVideoProcessingFrom(QObject *)
{
    if (processingButton() && !processingButton()->isChecked())
        processingButton()->setChecked(true);
    setStopVideoProcessing(true);
    if (m_processingStop)
        m_processingStop();
}

void GLVideoController::exportEmptyTrackOfDuration(const QVariant &sender)
{
    if (!videoCompositionController())
        return;
    bool number = false;
    const double seconds = sender.toDouble(&number);
    const bool fromButton = !number || sender.typeId() == QMetaType::QObjectStar;
    videoCompositionController()->emptyTracks().exportEmptyTrackOfDuration(fromButton ? std::nullopt
                                                                                     : std::optional<double>(seconds));
}

void GLVideoController::addEmptyTrackAtCurrentTime(const QUrl &url)
{
    if (videoCompositionController())
        videoCompositionController()->emptyTracks().addEmptyTrackAtCurrentTime(url);
}

void GLVideoController::splitClipAtFraction(qsizetype index, double fraction)
{
    if (!videoCompositionController() || !cutCompositionController())
        return;
    TimelineView *timeline = timelineView();
    if (timeline) {
        timeline->setCutSplitStart(0.0);
        timeline->setCutSplitEnd(fraction);
        timeline->setLastCutSplitBlock(index);
    }
    videoCompositionController()->setIndexOfMenuItem(index);
    cutCompositionController()->splitVideoTimeline(CutSplitBand{0.0, fraction, index});
    if (timeline) {
        timeline->setCutSplitStart(0.0);
        timeline->setCutSplitEnd(1.0);
        timeline->setLastCutSplitBlock(TimelineView::NotFound);
    }
}
