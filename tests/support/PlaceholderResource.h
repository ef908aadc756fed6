/*
 * Puts a plain picture in a temporary folder, points OMBREL_RESOURCES at that folder, and restores
 * the variable on destruction.
 */
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QTemporaryDir>

// A 120 x 68 "dragAndDrop.png" in a resources folder of its own while it lives.
class PlaceholderResource
{
public:
    PlaceholderResource()
    {
        QImage picture(120, 68, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(30, 60, 90));
        saved = m_resources.isValid() && picture.save(m_resources.filePath("dragAndDrop.png"));
        qputenv("OMBREL_RESOURCES", m_resources.path().toLocal8Bit());
    }
    ~PlaceholderResource()
    {
        // An empty earlier value counts as unset, so the variable is removed.
        if (m_previous.isEmpty())
            qunsetenv("OMBREL_RESOURCES");
        else
            qputenv("OMBREL_RESOURCES", m_previous);
    }
    PlaceholderResource(const PlaceholderResource &) = delete;
    PlaceholderResource &operator=(const PlaceholderResource &) = delete;
    bool saved = false;

private:
    QTemporaryDir m_resources;
    // Initialized before the constructor's body runs, so it holds the value from before the
    // override.
    const QByteArray m_previous = qgetenv("OMBREL_RESOURCES");
};
