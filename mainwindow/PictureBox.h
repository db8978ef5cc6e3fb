#pragma once

#include <QFrame>
#include <QImage>

class QAction;

// The picture area: shows its picture at the picture's own size from the
// top-left corner of its inside, one picture pixel on one screen pixel also
// on a scaled screen, cut off at its edges; no scaling, no scroll bars. The
// rest is the button-face colour. Before the first picture it shows none.
//
// Its context menu (right button, or the Menu key while it has the focus)
// offers "Save Picture As..." and "Copy" while a picture shows; what they do
// is connected from outside.
class PictureBox : public QFrame {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent);

    // Replaces the picture shown, and releases the one before.
    void setPicture(QImage picture);
    const QImage& picture() const { return picture_; }

    QAction* savePictureAction = nullptr;
    QAction* copyPictureAction = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};
