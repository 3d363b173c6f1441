#pragma once
// Makes QAbstractItemModel known to QML's tools, for the model properties of App and EventsGlobal.
#include <QtQml/qqml.h>
#include <QAbstractItemModel>
#include <QObject>

namespace lro {

struct ItemModelType {
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};

}  // namespace lro
