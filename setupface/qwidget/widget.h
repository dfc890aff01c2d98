#pragma once

#include <QWidget>

namespace qWidget {

// A plain widget that paints its style-sheet background, border and radius (a QWidget
// subclass does not, unless it draws PE_Widget itself).
class Widget : public QWidget
{
    Q_OBJECT

public:
    explicit Widget(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace qWidget
