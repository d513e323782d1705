#pragma once

#include "client/viewer/FaxBrowseList.h"
#include "commons_clients/forms/QuorvaneForm.h"

#include <QAbstractTableModel>
#include <QList>

class QLabel;
class QPushButton;
class QTableView;

// The rows of the list, supplied on demand.
class TFaxCacheModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TFaxCacheModel(QList<TFaxCacheData> &rows, QObject *parent = nullptr)
        : QAbstractTableModel(parent), m_rows(rows)
    {
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void Reset();

private:
    QList<TFaxCacheData> &m_rows;
};

// The list of the faxes of one number in the viewer's folder, sortable by column; a double click
// opens a fax in a new viewer in block mode.
class TBrowseFaxes : public TQuorvaneForm
{
    Q_OBJECT
public:
    explicit TBrowseFaxes(QWidget *owner);

    QString gFaxNumber;
    QString gReceiverName;
    QString gReceiverCompany;
    QString gAccountID;

    // Fills the label and the rows from the found messages of that class.
    void AllFaxesForNumber(const IGWMessagesPtr &varMsgList, const QString &FaxType);
    // A click on a column header.
    void SortByColumn(int column);
    // Opens the fax of the row in a viewer; false when nothing was opened.
    bool OpenRow(int row);

    const QList<TFaxCacheData> &Rows() const { return _listData; }
    QLabel *InfoLabel() const { return m_info; }
    QTableView *UFaxesList() const { return m_list; }

private:
    QLabel *m_info;
    QTableView *m_list;
    QPushButton *m_close;
    QList<TFaxCacheData> _listData;
    TFaxCacheModel *m_model;
    FaxBrowseList::TSortState m_sort;
};
