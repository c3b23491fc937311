#pragma once
// Helpers for tests that drive the real main window with scripted answers.

#include "app/Digitu.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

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

// Where a window keeps its journal: a folder of its own, made for it and current from then on,
// so that no journal of an earlier window is met at start-up; or the current folder, as a test
// that means it has prepared it (a journal left there, something in its place).
enum class StartIn { FreshFolder, CurrentFolder };

// The main window, shown and active so that shortcuts and pointer events reach it.
inline std::unique_ptr<TDigitizer> ShowWindow(ScriptedPrompts &prompts, StartIn where = StartIn::FreshFolder)
{
    if (where == StartIn::FreshFolder) {
        static std::vector<std::unique_ptr<QTemporaryDir>> folders; // removed as the test ends
        folders.push_back(std::make_unique<QTemporaryDir>());
        if (!folders.back()->isValid() || !QDir::setCurrent(folders.back()->path()))
            return nullptr;
    }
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

// Mouse events go straight to the Map control, as the window system delivers them to it;
// QTest would move the real cursor for a move and treat (0, 0) as "the centre".
inline void SendToMap(TDigitizer &window, QEvent::Type type, int x, int y, Qt::MouseButton button)
{
    QWidget *map = Reveal(window, x, y);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                      ? Qt::MouseButtons()
                                      : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(x, y), QPointF(map->mapToGlobal(QPoint(x, y))), button, held, {});
    QApplication::sendEvent(map, &event);
}

inline void PressOnMap(TDigitizer &window, int x, int y, Qt::MouseButton button = Qt::LeftButton)
{
    SendToMap(window, QEvent::MouseButtonPress, x, y, button);
    SendToMap(window, QEvent::MouseButtonRelease, x, y, button);
}

// A double click reaches a widget as press, release, double click, release.
inline void DoubleClickOnMap(TDigitizer &window, int x, int y)
{
    PressOnMap(window, x, y);
    SendToMap(window, QEvent::MouseButtonDblClick, x, y, Qt::LeftButton);
    SendToMap(window, QEvent::MouseButtonRelease, x, y, Qt::LeftButton);
}

inline void MoveOnMap(TDigitizer &window, int x, int y)
{
    SendToMap(window, QEvent::MouseMove, x, y, Qt::NoButton);
}

inline QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString Panel(const TDigitizer &window, StatusPanel panel)
{
    return QString::fromStdString(window.PanelText(panel));
}

} // namespace WindowFixture
