// Placeholder until the tree view is built.
#include "tree_view.h"
TreeView::TreeView(Widget, FreeDataFn, const char*) {}
TreeView::~TreeView() {}
