#pragma once

#include <QUrl>

// One file offered to the preview window.
class QuickLookItem
{
public:
    explicit QuickLookItem(const QUrl &url) : urlOfItem(url) {}

    QUrl previewItemURL() const { return urlOfItem; }

    QUrl urlOfItem;
};
