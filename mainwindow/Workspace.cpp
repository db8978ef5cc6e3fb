/*
 * Stretches one child widget across its parent's top edge on each resize, keeping the height set
 * by others.
 */
#include "Workspace.h"

Workspace::Workspace(QWidget* parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Dark);
    setAutoFillBackground(true);
}

void Workspace::setTopBar(QWidget* bar)
{
    bar_ = bar;
    bar_->setGeometry(0, 0, width(), bar_->height());
}

void Workspace::resizeEvent(QResizeEvent*)
{
    if (bar_)
        bar_->setGeometry(0, 0, width(), bar_->height());
}
