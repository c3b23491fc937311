/*
 * Draws a QLabel inside two bevels, a raised one on the edge and a sunken one two pixels in, with
 * three-pixel margins keeping the text clear of both.
 */
#include "app/StatusPanelLabel.h"

#include <QPainter>
#include <qdrawutil.h>

StatusPanelLabel::StatusPanelLabel(QWidget *parent)
    : QLabel(parent)
{
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(FrameWidth, FrameWidth, FrameWidth, FrameWidth);
}

void StatusPanelLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), /*sunken=*/false, 1);
    qDrawShadePanel(&painter, rect().adjusted(2, 2, -2, -2), palette(), /*sunken=*/true, 1);
}
