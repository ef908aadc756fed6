#pragma once

#include "platform/image/Filter.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>

// What the seven look packs share: one look out of a numbered set, chosen by
// "inputSelectedFilter" (0 = none) from the pack's own "Color Filter" menu, laid over the
// unfiltered frame with "inputIntensity" (0.1 to 1.0). A look from an image is decoded into
// a 64³ colour cube once per change of the selection; that cube is the only thing cached.
//
// The menu is kept as its titles; the panel's pop-up shows them and forwards the menu's
// delegate calls (menuWillOpen, menuWillHighlightItem, menuDidClose), through which the
// item under the pointer is previewed live ("popUpButtonLiveUpdate", object: the effect).
// All of it runs on the main thread.
class LookPackFilter : public Filter {
    Q_OBJECT
public:
    struct Pack
    {
        QString className;
        QString displayName;
        QString noFilterTitle;                      // item 0
        QStringList titles;                         // items 1 … N
        std::function<QString(int look)> imageName; // look k = item k + 1; empty when none
    };

    static constexpr int kCubeDimension = 64;

    explicit LookPackFilter(Pack pack);

    // Registers the packs that differ only in their table row ("CCFilter", "CCPKGFilter",
    // "CCCMBFilter", "BWFilter", "OBFilter", "CCNWFilter") under their names with their
    // display names and the categories colour adjustment, video and still image.
    static void registerPacks();
    // A new pack of that table by its class name, or null.
    static std::unique_ptr<LookPackFilter> packWithClassName(const QString &className);

    Image outputImage() const override;

    // The pack's table row.
    const Pack &pack() const { return m_pack; }
    int lookCount() const { return int(m_pack.titles.size()); }

    // Cached colour cube of `lastSelectedFilter`'s look (empty when none is held).
    QByteArray filterData() const { return m_filterData; }
    void setFilterData(const QByteArray &data) { m_filterData = data; }
    unsigned lastSelectedFilter() const { return m_lastSelectedFilter; }
    void setLastSelectedFilter(unsigned selection) { m_lastSelectedFilter = selection; }
    unsigned currentInFilter() const { return m_currentInFilter; }
    void setCurrentInFilter(unsigned selection) { m_currentInFilter = selection; }
    // The preview image of the held frame; cleared whenever the menu opens or closes.
    Image presentedImage() const { return m_presentedImage; }
    void setPresentedImage(const Image &image) { m_presentedImage = image; }

    // The "Color Filter" menu: item titles, "No Filter" (or the pack's own) first. Built once.
    void createMenu();
    QStringList menu() const { return m_menu; }
    QString menuTitle() const { return QStringLiteral("Color Filter"); }

    // Menu-delegate role. `index` is the highlighted item, −1 when the pointer left the items.
    void menuWillOpen();
    void menuWillHighlightItem(int index);
    void menuDidClose();

    // A colour-cube filter for the named look image (decoding it when no cube is cached),
    // or null.
    std::unique_ptr<Filter> setupColorFilterForImageName(const QString &imageName) const;
    // The cube builder: with `arrayData` present the cached cube is used as it is; else the
    // bundle image is decoded, stored as filterData and dropped from the image cache.
    std::unique_ptr<Filter> colorCubeWithColorLUTImageNamed(const QString &imageName, int dimension,
                                                            const QByteArray *arrayData) const;

protected:
    // The filters of a selection, applied in order; empty for none.
    virtual QList<std::shared_ptr<Filter>> filtersForSelection(unsigned selection) const;

    // Registers a pack class under its name with its display name and the categories colour
    // adjustment, video and still image.
    static void registerPack(const QString &className, const QString &displayName,
                             std::function<std::unique_ptr<Filter>()> constructor);

    // "<prefix><k>.<extension>" titles and names, k from 0.
    static QStringList numberedTitles(const QString &format, int count);

private:
    Pack m_pack;
    // The cube cache changes while a frame is asked for (outputImage is const).
    mutable QByteArray m_filterData;
    mutable unsigned m_lastSelectedFilter = 0;
    unsigned m_currentInFilter = 0;
    QStringList m_menu;
    Image m_presentedImage;
};
