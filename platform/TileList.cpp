/*
 * Sets the list view to show equally sized icon tiles that stay in place and reflow when resized.
 */
#include "platform/TileList.h"

TTileList::TTileList(QWidget* parent) : QListView(parent) {
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
}
