/*
 * Builds one timeline window out of real views and fake neighbours, and drives it with synthetic
 * mouse events. The constructor makes the clips, has the fake host lay them out, then connects the
 * view, its ruler and its effect rows to fakes owned by the same object, so a test can read back
 * what a gesture asked for. An added effect lands both in the row list and in the chain. Press,
 * drag and release go through the view's own event handling, and endTurn runs what was left
 * queued.
 */
#include "TimelineFixture.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include "model/EffectTraits.h"
#include "platform/image/FilterRegistry.h"
#include "timeline/TimelineRows.h"

void TimelineCompositionHost::rearrangeCompositionWithNewAssetTracks()
{
    ++rebuilds;
    double D = 0;
    for (const VideoImageRef &c : clips->videoImages()) {
        c->currentStart = c->startTime;
        c->currentDuration = c->endTime - c->startTime;
        D += c->playingLength();
    }
    if (transport) {
        transport->D = D;
        transport->ready = readyAfterRebuild;
    }
}

void registerTimelineEffects()
{
    // The initializer of a static runs once, so later fixtures in the same process skip the
    // registration.
    static const bool once = [] {
        const auto display = [](const char *name) {
            return QVariantMap{{QStringLiteral("CIAttributeFilterDisplayName"), QLatin1String(name) + QStringLiteral(" Display")}};
        };
        for (const char *name : {"AnimationFilter", "ChromaKeyVideoFilter"})
            FilterRegistry::registerFilterName(
                QLatin1String(name), [] { return std::unique_ptr<Filter>(new FakeFramesEffect); }, display(name));
        for (const char *name : {"MusicFilter", "BlackWhite", "OmbrelAudioEQFilter", "TextFilter", "LUTFilter",
                                 "ToneCurveChannelGreen", "PlainEffect"})
            FilterRegistry::registerFilterName(QLatin1String(name), [] { return std::make_unique<Filter>(); },
                                               display(name));
        return true;
    }();
    (void)once;
}

TimelineFixture::TimelineFixture(const QList<double> &clipSeconds) : clips(names)
{
    registerTimelineEffects();
    auto fake = std::make_unique<TimelineCompositionHost>();
    // The host is moved into the clip list below, so its raw pointer has to be taken first.
    host = fake.get();
    host->clips = &clips;
    host->transport = &transport;
    clips.setHost(std::move(fake), {nullptr, &undo});
    clips.awakeFromNib();
    QList<VideoImageRef> list;
    for (qsizetype i = 0; i < clipSeconds.size(); ++i) {
        auto c = std::make_shared<VideoImage>();
        c->originalName = QStringLiteral("c%1").arg(i);
        QImage poster(32, 18, QImage::Format_RGB32);
        // Hues step by 47 and wrap at 360, so neighbouring clips differ: 0, 47, 94, and 16 for
        // index 8.
        poster.fill(QColor::fromHsv(int(i * 47) % 360, 200, 200));
        c->image = std::make_shared<const QImage>(poster);
        // A clip of 4 s gets a source of 10 s trimmed to 0..4, while one of 30 s uses its whole
        // source.
        c->duration = std::max(clipSeconds.at(i), 10.0);
        c->startTime = 0;
        c->endTime = clipSeconds.at(i);
        c->scaleFactor = 1;
        list.append(c);
    }
    clips.setVideoImages(list);
    clips.setVideoControllerAcceptsMouseEvents(true);
    rebuild();

    scroll = std::make_unique<QScrollArea>();
    scroll->resize(1000, 420);
    timeline = new TimelineView;
    rulerScroll = std::make_unique<QScrollArea>();
    rulerScroll->resize(1000, 50);
    ruler = new TimelineTimesView;
    ruler->resize(1200, 50);
    // A scroll area owns the widget it is given, and the rows view is a child of its scroll area,
    // so none of these raw pointers is deleted by hand.
    rulerScroll->setWidget(ruler);
    ruler->setTimelineView(timeline);
    rows = new FilterTimesView(scroll.get());
    rows->setFilterViewAcceptsMouseEvents(true);
    TimelineNeighbours n;
    n.clips = &clips;
    n.cutEditor = &cutEditor;
    n.filterTimesView = rows;
    n.chain = &chain;
    n.clock = &transport;
    n.transport = &transport;
    n.settings = &settings;
    n.timeDisplay = &timeDisplay;
    n.player = &transport;
    transport.settings = &settings;
    n.effectRows = &rowCommands;
    n.markers = &markers;
    timeline->setNeighbours(n);
    timeline->resize(1200, 400);
    scroll->setWidget(timeline);
    TimelineViews views;
    views.timelineTimesView = ruler;
    views.timelineScrollView = scroll.get();
    timeline->setViews(views);
}

TimelineFixture::~TimelineFixture() = default;

Filter *TimelineFixture::addRow(const QString &className, double start, double end, bool active)
{
    std::shared_ptr<Filter> effect(FilterRegistry::createFilter(className));
    effects << effect;
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = effect;
    entry->filterState = active;
    // The times are fractions of the view's width. The QPointer does not own the effect; the
    // effects list above keeps it alive.
    QVariantMap row{{QStringLiteral("viewFilterTimes"), QVariantList{start, end}},
                    {QStringLiteral("viewFilterRef"), QVariant::fromValue(QPointer<Filter>(effect.get()))},
                    {QStringLiteral("viewFilterInfo"), QString()}};
    // The row goes in before the chain's entry, because the chain's change makes the view take its
    // new height, which has to count this row.
    rows->filterObjects.append(row);
    chain.appendEntry(entry);
    return effect.get();
}

std::pair<double, double> TimelineFixture::row(qsizetype i) const
{
    return timelinerows::fractionsOf(rows->filterObjects.value(i));
}

namespace {

// Points come in timeline coordinates and are turned into widget ones here. sendEvent is
// synchronous, so the view has handled the event on return and the event can live on the stack.
void send(TimelineView *view, QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF local = view->toWidget(p);
    QMouseEvent event(type, local, view->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
}

} // namespace

void TimelineFixture::press(QPointF p, Qt::MouseButton button)
{
    send(timeline, QEvent::MouseButtonPress, p, button, button);
}

void TimelineFixture::drag(QPointF p)
{
    send(timeline, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
}

void TimelineFixture::release(QPointF p)
{
    send(timeline, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

void TimelineFixture::endTurn()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
