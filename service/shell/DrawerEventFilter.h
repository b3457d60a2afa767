#pragma once

#include <QPointF>
#include <QPointer>
#include <QQuickItem>

class QMouseEvent;

// Lets a side drawer be closed by a swipe toward its edge although its children would take the
// swipe: watches the children's mouse events, forwards press, release and move to the drawer's
// drag area (targetMouseArea), and takes a move away from the children when it points toward
// the drawer's edge.
class DrawerEventFilter : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(int drawerEdge READ drawerEdge WRITE setDrawerEdge NOTIFY drawerEdgeChanged)
    Q_PROPERTY(QQuickItem* targetMouseArea READ targetMouseArea WRITE setTargetMouseArea NOTIFY
                   targetMouseAreaChanged)
public:
    // Qt's edge values.
    static constexpr int kLeftEdge = Qt::LeftEdge;
    static constexpr int kRightEdge = Qt::RightEdge;
    // A move shorter than this from the press does not decide the gesture yet.
    static constexpr double kDecisionDistance = 10.0;
    // Directions (absolute angle of the move, degrees) that close a drawer on each edge.
    static constexpr double kLeftEdgeMinAngle = 120.0;
    static constexpr double kRightEdgeMaxAngle = 60.0;

    explicit DrawerEventFilter(QQuickItem* parent = nullptr);
    ~DrawerEventFilter() override;

    int drawerEdge() const { return m_drawerEdge; }
    void setDrawerEdge(int edge);
    QQuickItem* targetMouseArea() const { return m_targetMouseArea; }
    void setTargetMouseArea(QQuickItem* target);

    bool event(QEvent* e) override;

signals:
    void drawerEdgeChanged();
    void targetMouseAreaChanged();

protected:
    bool childMouseEventFilter(QQuickItem* item, QEvent* e) override;

private:
    bool filterMove(const QMouseEvent& e);
    void forward(QMouseEvent* e);

    int m_drawerEdge = kLeftEdge;
    QPointer<QQuickItem> m_targetMouseArea;
    QPointF m_pressPosition;
    bool m_deciding = false;
    bool m_tracking = false;
    bool m_openingSeen = false;
};
