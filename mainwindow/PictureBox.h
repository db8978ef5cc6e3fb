#pragma once

#include <QFrame>
#include <QImage>

// The picture area: shows its picture at the picture's own size from the
// top-left corner of its inside, one picture pixel on one screen pixel also
// on a scaled screen, cut off at its edges; no scaling, no scroll bars. The rest is the button-face colour. Before the first picture it
// shows none.
class PictureBox : public QFrame {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent);

    // Replaces the picture shown, and releases the one before.
    void setPicture(QImage picture);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};
