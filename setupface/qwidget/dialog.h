#pragma once

#include <QDialog>
#include <QString>

namespace qWidget {

// A dialog whose background, border, corner radii and margins are set as values and
// written into one style-sheet rule for its own object name.
class Dialog : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QString borderColor READ borderColor WRITE setBorderColor)

public:
    explicit Dialog(QWidget *parent = nullptr);

    QString backgroundColor() const { return m_backgroundColor; }
    QString borderColor() const { return m_borderColor; }
    // The colours only take effect with the next call of one of the setters below.
    void setBackgroundColor(const QString &color) { m_backgroundColor = color; }
    void setBorderColor(const QString &color) { m_borderColor = color; }

    void setBorderWidth(int width);
    void setBorderWidth(int left, int top, int right, int bottom);
    void setMargin(int margin);
    void setMargin(int left, int top, int right, int bottom);
    void setBorderRadius(int radius);
    void setBorderRadius(int bottomLeft, int topLeft, int topRight, int bottomRight);
    // Hides QObject::setObjectName: the rule names the object, so it is written again.
    void setObjectName(const QString &name);

    // Writes the rule "#<object name> {...}" as the dialog's own style sheet.
    void updateStyleSheet();

private:
    QString m_backgroundColor;
    QString m_borderColor;
    int m_borderWidths[4] = {0, 0, 0, 0};  // left, top, right, bottom
    int m_radii[4] = {0, 0, 0, 0};         // bottom-left, top-left, top-right, bottom-right
    int m_margins[4] = {0, 0, 0, 0};       // left, top, right, bottom
};

} // namespace qWidget
