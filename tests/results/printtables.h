#pragma once

#include "widgets/kytableview.h"

#include <QColor>
#include <QStandardItemModel>

// Tables to print: a view over a model of its own (the model is the view's child), each row in a
// colour of its own, with a grid, so that a row drawn in the wrong place or twice shows.
namespace printtables {

inline QRgb rowColour(int inRow)
{
    return qRgb(255, 40 + 2 * (inRow % 100), 215 - 2 * (inRow / 100) * 50);
}

inline KyTableView *makeTable(int inRows, int inColumns)
{
    auto *view = new KyTableView;
    auto *model = new QStandardItemModel(inRows, inColumns, view);
    for (int c = 0; c < inColumns; ++c)
        model->setHorizontalHeaderItem(c, new QStandardItem(QStringLiteral("Col %1").arg(c)));
    for (int r = 0; r < inRows; ++r) {
        for (int c = 0; c < inColumns; ++c) {
            auto *item = new QStandardItem(QString::number(r * 10 + c));
            item->setBackground(QColor(rowColour(r)));
            model->setItem(r, c, item);
        }
    }
    view->setModel(model);
    view->setShowGrid(true);
    return view;
}

} // namespace printtables
