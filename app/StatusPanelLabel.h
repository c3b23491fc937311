#pragma once
// A status panel: a raised outer bevel, a one-pixel border in the face colour and a lowered
// inner bevel, with the text inside all three.

#include <QLabel>

class StatusPanelLabel : public QLabel {
    Q_OBJECT
public:
    // Outer bevel, border and inner bevel, one pixel each.
    static constexpr int FrameWidth = 3;

    explicit StatusPanelLabel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
