// The titles under a browser's pictures stay readable when their cell is selected: the
// selection rings the picture, and the titles keep the browser's background.

#include <gtest/gtest.h>

#include <QHash>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "platform/imagebrowser/ImageBrowser.h"

namespace {

// Both items return the same blue picture and the same texts, so the two cells in the test differ
// by uid and by selection, not by content.
struct TitledItem : ImageBrowserItem
{
    QString uid;
    QImage imageRepresentation() const override
    {
        QImage image(64, 36, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::blue);
        return image;
    }
    QString imageUID() const override { return uid; }
    QString imageTitle() const override { return QStringLiteral("Main Track - a long name.mp4"); }
    QString imageSubtitle() const override { return QStringLiteral("00:03:00"); }
};

struct TwoItems : ImageBrowserDataSource
{
    std::shared_ptr<TitledItem> items[2] = {std::make_shared<TitledItem>(), std::make_shared<TitledItem>()};
    TwoItems()
    {
        items[0]->uid = QStringLiteral("0");
        items[1]->uid = QStringLiteral("1");
    }
    // The count must agree with the length of items: imageBrowserItemAtIndex indexes the array
    // without a bounds check.
    qsizetype numberOfItemsInImageBrowser(ImageBrowser *) override { return 2; }
    ImageBrowserItemRef imageBrowserItemAtIndex(ImageBrowser *, qsizetype index) override { return items[index]; }
};

// Relative luminance as WCAG defines it: the sRGB channels are made linear before they are
// weighted, and the weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter; the ratio runs
// from 1 for equal colours to 21 for black against white.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most of the band's pixels have: what the text stands on.
QColor groundOf(const QImage &shot, const QRect &band)
{
    QHash<QRgb, int> counts;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            ++counts[shot.pixel(x, y)];
    // An empty band leaves this at 0, which comes back as opaque black and would pass for a dark
    // ground; the caller checks the band's height first.
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best)
            best = it.value(), most = it.key();
    return QColor::fromRgb(most);
}

TEST(ImageBrowserTitles, ASelectedCellsTitlesStandOnTheBackgroundNotOnTheSelection)
{
    // The clip strip's look: amber selection, white titles, over the dark bottom area.
    TwoItems source;
    ImageBrowser browser;
    browser.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser.resize(400, 130);
    browser.setCellsStyleMask(ImageBrowser::Titled | ImageBrowser::Subtitled);
    browser.setCellSize({150, 110});
    browser.setIntercellSpacing({10, 0});
    browser.setBackgroundColor(QColor(32, 32, 34));
    browser.setSelectionColor(QColor::fromRgbF(1.0f, 0.73f, 0.15f));
    browser.setTitleColor(Qt::white);
    browser.setDataSource(&source);
    browser.reloadData();
    browser.show();

    const QRectF picture = browser.viewportRectOf(browser.cellForItemAtIndex(0).imageFrame);
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, picture.center().toPoint());
    // Without a selection both cells would show plain background and the contrast checks below
    // would prove nothing, so the test stops here.
    ASSERT_EQ(browser.selectionIndexes(), ImageBrowserIndexes{0});

    // The image has the viewport's size, so the rectangles from viewportRectOf serve as pixel
    // coordinates in it.
    QImage shot(browser.viewport()->size(), QImage::Format_RGB32);
    browser.viewport()->render(&shot);
    for (qsizetype i : {0, 1}) {
        const ImageBrowserCell cell = browser.cellForItemAtIndex(i);
        const QRect frame = browser.viewportRectOf(cell.frame).toRect();
        const QRect image = browser.viewportRectOf(cell.imageFrame).toRect();
        // The title and subtitle lines under the picture, clear of the selection's ring.
        const QRect titles(frame.left(), image.bottom() + 5, frame.width(), frame.bottom() - image.bottom() - 5);
        ASSERT_GT(titles.height(), 10);
        const QColor ground = groundOf(shot, titles);
        // White on the background set above comes to about 16, on the amber selection to about
        // 1.7, so 4.5 tells the two grounds apart.
        EXPECT_GE(contrast(ground, Qt::white), 4.5) << "cell " << i << " ground " << ground.name().toStdString();
    }
}

} // namespace
