#pragma once
// Helpers for tests that drive the real main window with scripted answers.

#include "app/Digitu.h"
#include "support/ScriptedPrompts.h"

#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace WindowFixture {

// Writes a white bitmap of the given size into the current directory and returns its path.
inline std::string WriteBitmap(const QString &name, int width, int height, QRgb fill = qRgb(255, 255, 255))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    const QString path = QDir::current().absoluteFilePath(name);
    image.save(path, "BMP");
    return path.toStdString();
}

// The main window, shown and active so that shortcuts and pointer events reach it.
inline std::unique_ptr<TDigitizer> ShowWindow(ScriptedPrompts &prompts)
{
    auto window = std::make_unique<TDigitizer>(prompts);
    window->resize(640, 480);
    window->show();
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    return window;
}

// Scrolls image pixel (x, y) into view and returns the Map control.
inline QWidget *Reveal(TDigitizer &window, int x, int y)
{
    window.Widgets().ScrollBox1->ensureVisible(x, y, 2, 2);
    return window.Widgets().Map;
}

inline void PressOnMap(TDigitizer &window, int x, int y, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(Reveal(window, x, y), button, {}, QPoint(x, y));
}

inline void MoveOnMap(TDigitizer &window, int x, int y)
{
    QTest::mouseMove(Reveal(window, x, y), QPoint(x, y));
}

inline QString Panel(const TDigitizer &window, StatusPanel panel)
{
    return QString::fromStdString(window.PanelText(panel));
}

} // namespace WindowFixture
