#pragma once

#include "analysis/ReviewCollectionKind.h"

#include <QWidget>

// Fills the photo mat while the Picked or Rated collection is current and
// holds no photo: the collection's symbol and its empty message.
class ReviewCollectionEmptyView : public QWidget
{
    Q_OBJECT
public:
    explicit ReviewCollectionEmptyView(ReviewCollectionKind collection, QWidget *parent = nullptr);
};
