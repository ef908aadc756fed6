/*
 * Measures and lists the filter column's panels, builds and reads filter-times rows, and picks a
 * row's text from an effect's traits and media. The functions keep no state between calls and work
 * on what the caller passes in; closing the popover is the one change made to the window. What
 * counts as a panel is decided in visitColumnViews and again in columnHeight's backward search, so
 * the two tests must change together. Likewise filterTimesRow and rowFilter must agree on the key
 * and the pointer type stored under it.
 */
#include "chain/ChainEditSupport.h"

#include <QFileInfo>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>
#include <QWidget>

#include "timeline/FilterTimesView.h"
#include "model/EffectTraits.h"
#include "model/capabilities/FilterMediaWell.h"
#include "model/capabilities/MediaAssetFilter.h"
#include "model/capabilities/MediaWellFilter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"

namespace ChainEditSupport {

namespace {

// Works on the URL's text alone, so the file need not exist. For a URL that is not a local file,
// path() leaves out the host and any query, which would otherwise end up in the name.
QString fileName(const QUrl &url)
{
    if (url.isEmpty())
        return {};
    return QFileInfo(url.isLocalFile() ? url.toLocalFile() : url.path()).fileName();
}

// Null at either cast means no well: the effect has none, or its image view is of another kind.
// Callers must check.
FilterMediaWell *mediaWellOf(Filter *filter)
{
    auto *withWell = dynamic_cast<MediaWellFilter *>(filter);
    return withWell ? dynamic_cast<FilterMediaWell *>(withWell->imageView()) : nullptr;
}

} // namespace

QWidget *columnDocumentView(const QScrollArea *scrollView)
{
    return scrollView ? scrollView->widget() : nullptr;
}

namespace {
// Calls `visit` with each view of the column in order: the layout's widgets when the column
// has a layout, else its child widgets that are not windows of their own.
template <typename Visit>
void visitColumnViews(QWidget *documentView, Visit visit)
{
    if (!documentView)
        return;
    if (QLayout *layout = documentView->layout()) {
        for (int i = 0; i < layout->count(); ++i) {
            // Spacers and nested layouts have no widget and are passed over; panels inside a
            // nested layout are not visited.
            if (QWidget *w = layout->itemAt(i)->widget())
                visit(w);
        }
        return;
    }
    // This walks the widget's live child list, so `visit` must not add, remove or reparent
    // children.
    for (QObject *child : documentView->children()) {
        if (child->isWidgetType()) {
            auto *w = static_cast<QWidget *>(child);
            if (!w->isWindow())
                visit(w);
        }
    }
}
} // namespace

QList<QWidget *> columnViews(QWidget *documentView)
{
    QList<QWidget *> views;
    visitColumnViews(documentView, [&views](QWidget *w) { views.append(w); });
    return views;
}

int columnHeight(QWidget *documentView)
{
    if (!documentView)
        return 0;
    // The views follow one another from the top in the order of the column: the last one's
    // foot is the column's. Looked at from the end, so that adding panel after panel does
    // not walk every panel each time.
    if (!documentView->layout()) {
        const QObjectList &children = documentView->children();
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            // QRect's bottom() is top + height - 1, hence the + 1: a panel at y 100 with height 50
            // has bottom 149 and foot 150.
            if ((*it)->isWidgetType() && !static_cast<QWidget *>(*it)->isWindow())
                return static_cast<QWidget *>(*it)->geometry().bottom() + 1;
        }
        return 0;
    }
    int height = 0;
    visitColumnViews(documentView, [&height](QWidget *w) { height += w->height(); });
    return height;
}

QVariantMap filterTimesRow(double start, double end, Filter *filter, const QString &text)
{
    // The row holds a QPointer, so it does not keep the effect alive, and rowFilter gives null
    // once the effect is deleted.
    return {{QStringLiteral("viewFilterTimes"), QVariantList{start, end}},
            {QStringLiteral("viewFilterRef"), QVariant::fromValue(QPointer<Filter>(filter))},
            {QStringLiteral("viewFilterInfo"), text}};
}

Filter *rowFilter(const QVariant &row)
{
    return row.toMap().value(QStringLiteral("viewFilterRef")).value<QPointer<Filter>>().data();
}

QList<double> entryFractions(const FilterEntry &entry, double durationSeconds)
{
    // Written as a negated test so that a NaN duration also takes this way out.
    if (!(durationSeconds > 0) || entry.filterTime.size() < 2)
        return {0.0, 1.0};
    // For example, 2 s to 5 s of a 10 s composition gives 0.2 and 0.5. Nothing is clamped: an end
    // at 12 s gives 1.2.
    return {entry.filterTime.at(0).seconds() / durationSeconds, entry.filterTime.at(1).seconds() / durationSeconds};
}

QString mediaAssetName(Filter *filter)
{
    if (!EffectTraits::has(filter, EffectTraits::WritesTimeRange))
        return {};
    auto *media = dynamic_cast<MediaAssetFilter *>(filter);
    if (!media || !media->hasPlayerAsset())
        return {};
    return fileName(media->playerAssetURL());
}

QString restoredRowText(Filter *filter)
{
    const QString assetName = mediaAssetName(filter);
    if (!assetName.isEmpty())
        return assetName;
    FilterMediaWell *well = mediaWellOf(filter);
    if (!well)
        return {};
    // Tested before RowNamesWellFile and always returns, so an effect with both traits gets empty
    // text when its well's media type is not 0.
    if (EffectTraits::has(filter, EffectTraits::ReadsOwnVideo)) {
        return well->mediaType() == 0 ? fileName(well->mediaURL()) : QString();
    }
    if (EffectTraits::has(filter, EffectTraits::RowNamesWellFile))
        return fileName(well->mediaURL());
    return {};
}

void closeEditTimePopoverWhileUndoing(const UndoManager *undo, const FilterTimesView *filterTimesView)
{
    if (!undo || !(undo->isUndoing() || undo->isRedoing()) || !filterTimesView)
        return;
    if (QWidget *popover = filterTimesView->popover; popover && popover->isVisible())
        popover->close();
}

QVariantMap entryDictionary(const FilterEntry &entry)
{
    QVariantList times, transition;
    // Times stay MediaTime values rather than seconds, so no precision is lost in a conversion.
    for (const MediaTime &time : entry.filterTime)
        times.append(QVariant::fromValue(time));
    for (double percent : entry.filterTransition)
        transition.append(percent);
    return {{QStringLiteral("filterState"), entry.filterState},
            {QStringLiteral("filterTime"), times},
            {QStringLiteral("filterTransition"), transition}};
}

} // namespace ChainEditSupport
