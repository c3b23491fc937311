#pragma once
// The image control: shows the picture unscaled at its own size (84 x 84 while empty) and
// reports presses and pointer moves in image pixels, whatever the scrolling. With the pointer
// over it, the arrow keys move the pointer by one image pixel (with Shift by ten) and Space
// presses where it points, exactly as a click there would.

#include <QWidget>

#include <cstdint>
#include <functional>

class MapPicture;

class MapImage : public QWidget {
    Q_OBJECT
public:
    explicit MapImage(QWidget *parent = nullptr);

    // Shows `picture`, follows its size and repaints what its drawing surface touches.
    void SetPicture(MapPicture *picture);

    std::function<void(std::int32_t x, std::int32_t y)> OnMouseDown;
    std::function<void(std::int32_t x, std::int32_t y)> OnMouseMove;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FollowPictureSize();
    // Puts the pointer on image pixel `pixel`, scrolled into view, and reports the move.
    void MovePointerTo(QPoint pixel);

    MapPicture *picture_ = nullptr;
};
