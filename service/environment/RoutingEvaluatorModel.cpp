/*
 * Routes cables over the cells around a field's bars and lets the user edit the result by hand.
 * The model owns one routing state and a history of whole copies of it; hand edits change the
 * state through a temporary RoutingGrid, then save it or fall back to the last saved copy.
 * Automatic routing runs in a RoutingJob on its own copies, and its outcome returns to the GUI
 * thread as queued calls that count only while their task number is the current one. Editing is
 * refused during a run. After a change the joints are recounted before the map is sent, because
 * the map draws them.
 */
#include "environment/RoutingEvaluatorModel.h"

#include "environment/Float4x2dArrayBackground.h"
#include "environment/Float4x2dArrayQtWrap.h"
#include "environment/QmlProperty.h"
#include "environment/RigidFieldEdit.h"
#include "environment/core/RoutingGrid.h"
#include "environment/core/RoutingStrategies.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <QDebug>

#include <atomic>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

namespace OndrixService {

namespace {

// Progress is posted to the GUI thread at most this often (fractions of the run).
constexpr double kProgressStep = 0.01;

} // namespace

// One router over copies of the field and the routing (sharing the field's immutable tables),
// so the GUI thread's objects are never read from two threads. Its progress and its end are
// posted to the model on the GUI thread, tagged with the task they belong to; a stopped job
// posts no end.
class RoutingJob {
public:
    // The state and the random generator are copied here, so the run can change both freely. The
    // model gets them back only through finishRouting; a stopped or failed run leaves its routing
    // and its generator as they were.
    RoutingJob(RoutingEvaluatorModel* model, uint64_t task, RoutingEvaluatorModel::Router route,
               std::shared_ptr<const RigidEditorField> field, const RoutingState& state,
               int32_t maxBarsForSocket, const OndrixFramework::RandomGenerator& random)
        : m_model(model), m_task(task), m_route(route), m_field(std::move(field)),
          m_result(std::make_shared<RoutingState>(state)), m_maxBarsForSocket(maxBarsForSocket),
          m_random(random) {}

    // The flag is raised on each return from route(), cancelled and failed runs included. It comes
    // after the end has been posted, so finishRouting can already be running while finished() is
    // still false.
    void run() {
        route();
        m_finished.store(true);
    }
    void stop() { m_cancel.store(true); }
    bool finished() const { return m_finished.load(); }

private:
    // Runs on the worker thread. It touches the model's members only inside the lambdas queued to
    // the model, which execute on the GUI thread.
    void route() {
        RoutingGrid grid(*m_field, *m_result);
        grid.setCancelFlag(&m_cancel);
        double posted = 0;
        RoutingRun run;
        run.maxBarsForSocket = m_maxBarsForSocket;
        run.random = &m_random;
        run.progress = [&](double value) {
            // Steps are measured from the last posted value, not from the last reported one: after
            // a post at 0, a report of 0.004 is skipped and 0.012 is posted. A value of 1 or more
            // passes whatever the step.
            if (value - posted >= kProgressStep || value >= 1.0) {
                posted = value;
                QMetaObject::invokeMethod(
                    m_model,
                    [model = m_model, task = m_task, value] {
                        // A queued post can arrive after its run was stopped or another was
                        // started, so both the task number and the busy state are checked before
                        // the progress is shown.
                        if (task == model->m_taskId && model->busy()) {
                            model->m_progress = value;
                            emit model->progressChanged();
                        }
                    },
                    Qt::QueuedConnection);
            }
        };
        RoutingCounts counts;
        try {
            counts = m_route(grid, run);
        } catch (const RoutingCancelled&) {
            // Whoever cancelled has already moved the task number on and needs no answer, so
            // nothing is posted.
            return;
        } catch (const std::exception& e) {
            qCWarning(lcEnvironment).nospace() << "exception in RoutingEvaluatorModel routing: " << e.what();
            QMetaObject::invokeMethod(
                m_model,
                [model = m_model, task = m_task] {
                    // The model's routing needs no repair after a failure, since the router worked
                    // on the copy; only the run has to be ended.
                    if (task == model->m_taskId) {
                        model->stopWorker();
                    }
                },
                Qt::QueuedConnection);
            return;
        }
        // The shared pointer keeps the result alive until the queued call has run, even if the job
        // is gone by then. The generator and the search count are copied on the worker, before the
        // grid goes out of scope.
        QMetaObject::invokeMethod(
            m_model,
            [model = m_model, task = m_task, result = m_result, counts, random = m_random,
             searches = grid.searches()] { model->finishRouting(task, result, counts, random, searches); },
            Qt::QueuedConnection);
    }

    RoutingEvaluatorModel* const m_model;
    const uint64_t m_task;
    const RoutingEvaluatorModel::Router m_route;
    const std::shared_ptr<const RigidEditorField> m_field;
    const std::shared_ptr<RoutingState> m_result;
    const int32_t m_maxBarsForSocket;
    OndrixFramework::RandomGenerator m_random;
    // Set from the GUI thread and read through the grid during the run, hence atomic.
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
};

RoutingEvaluatorModel::RoutingEvaluatorModel(QObject* parent) : EditorModel(parent) {}

// The job holds a plain pointer to this model, so the run is cancelled before the members go.
RoutingEvaluatorModel::~RoutingEvaluatorModel() {
    stopWorker();
}

Float4x2dArrayBackground* RoutingEvaluatorModel::routingBackground() const {
    return m_routingBackground.data();
}

void RoutingEvaluatorModel::setRoutingBackground(Float4x2dArrayBackground* background) {
    writeQmlProperty("RoutingEvaluatorModel::setRoutingBackground", this, m_routingBackground, background,
                     &RoutingEvaluatorModel::routingBackgroundChanged);
}

void RoutingEvaluatorModel::setPowerSocketsPlacingMode(bool mode) {
    writeQmlProperty("RoutingEvaluatorModel::setPowerSocketsPlacingMode", this, m_powerSocketsPlacingMode,
                     mode, &RoutingEvaluatorModel::powerSocketsPlacingModeChanged);
}

void RoutingEvaluatorModel::setMaxBarsForSocket(int count) {
    writeQmlProperty("RoutingEvaluatorModel::setMaxBarsForSocket", this, m_maxBarsForSocket, count,
                     &RoutingEvaluatorModel::maxBarsForSocketChanged);
}

// Writes one of the counts in m_counts; they share a single change signal, so a change to one
// makes bindings read them all again.
void RoutingEvaluatorModel::setCount(int32_t& member, int value) {
    writeQmlProperty("RoutingEvaluatorModel::setCount", this, member, static_cast<int32_t>(value),
                     &RoutingEvaluatorModel::connectorsCountChanged);
}

void RoutingEvaluatorModel::setX1(int value) {
    setCount(m_counts.x1, value);
}
void RoutingEvaluatorModel::setX0(int value) {
    setCount(m_counts.x0, value);
}
void RoutingEvaluatorModel::setCornerJoints(int value) {
    setCount(m_counts.cornerJoints, value);
}
void RoutingEvaluatorModel::setCrossJoints(int value) {
    setCount(m_counts.crossJoints, value);
}
void RoutingEvaluatorModel::setStraightJoints(int value) {
    setCount(m_counts.straightJoints, value);
}
void RoutingEvaluatorModel::setTJoints(int value) {
    setCount(m_counts.tJoints, value);
}

// The common gate of the editing calls: no run in progress, a field to route on and a grid that
// has been laid out. Code behind it may dereference field().
bool RoutingEvaluatorModel::editable() const {
    return !busy() && field() && !m_state.routingCells.rect().isEmpty();
}

// Tests against the routing's own grid, which can differ from the field's rectangle after the
// field is resized.
bool RoutingEvaluatorModel::inGrid(QPoint point) const {
    return m_state.routingCells.contains(point.x(), point.y());
}

void RoutingEvaluatorModel::onComponentCompleted() {
    guardQmlCall("RoutingEvaluatorModel::onComponentCompleted", [&] {
        if (m_routingBackground) {
            // The unique connection keeps a repeated call from delivering each map twice. The map
            // is sent after connecting so that the background starts with data.
            connect(this, &RoutingEvaluatorModel::routingMapChanged, m_routingBackground.data(),
                    &Float4x2dArrayBackground::onDataSourceChanged, Qt::UniqueConnection);
        }
        emitRoutingMap();
    });
}

void RoutingEvaluatorModel::fieldEditTaken() {
    RigidFieldEdit* const editor = fieldEdit();
    if (!editor) {
        return;
    }
    // An editor without an environment yet gets its grid when the environment comes.
    connect(editor, &RigidFieldEdit::fieldSizeChanged, this, &RoutingEvaluatorModel::onFieldSizeChanged,
            Qt::UniqueConnection);
    if (const auto current = field()) {
        // Lays the grid out for this field and saves it as a history entry, which restore() needs
        // as the state to return to.
        RoutingGrid(*current, m_state).resetRoutingCells();
        saveState();
    }
}

void RoutingEvaluatorModel::onFieldSizeChanged() {
    guardQmlCall("RoutingEvaluatorModel::onFieldSizeChanged", [&] {
        const auto current = field();
        // Only a grid still empty is laid out here. Once it has cells, a change of field size
        // leaves the routing as it is, and emitRoutingMap draws just the part both rectangles
        // share.
        if (!busy() && current && m_state.routingCells.rect().isEmpty() && !current->rect().isEmpty()) {
            RoutingGrid(*current, m_state).resetRoutingCells();
            saveState();
        }
    });
}

size_t RoutingEvaluatorModel::getPowerSocketsCount() {
    return m_state.powerSockets.size();
}

QPoint RoutingEvaluatorModel::getPowerSocket(size_t index) {
    return guardQmlCall("RoutingEvaluatorModel::getPowerSocket", QPoint(-1, -1), [&] {
        // An index past the end gives (-1, -1), the same value that is handed to the guard as its
        // fallback.
        if (index >= m_state.powerSockets.size()) {
            return QPoint(-1, -1);
        }
        const CellVector p = m_state.powerSockets[index].position;
        return QPoint(p.x, p.y);
    });
}

// Replaces all counts at once with a single signal, unlike the setters, which go through setCount
// one by one.
void RoutingEvaluatorModel::setCounts(const RoutingCounts& counts) {
    m_counts = counts;
    emit connectorsCountChanged();
}

// Redraws after a hand edit. The joints are refreshed first because emitRoutingMap reads them from
// the cells. The field must exist, so callers check editable() beforehand.
void RoutingEvaluatorModel::refresh() {
    setCounts(RoutingGrid(*field(), m_state).refreshJoints());
    emitRoutingMap();
}

// Copies the current history entry over the state, dropping unsaved changes; with an empty history
// the state stays. It signals nothing, so callers follow it with refresh().
void RoutingEvaluatorModel::restore() {
    if (const RoutingState* saved = m_history.current()) {
        m_state = *saved;
    }
}

// Packs one Float4 per field cell: x the link directions, y the route's colour step, z whether a
// joint is drawn. Without a field the map is empty, which still replaces whatever was shown.
void RoutingEvaluatorModel::emitRoutingMap() {
    const auto current = field();
    Float4x2dArray map(current ? current->rect() : IntRect{});
    if (current) {
        // Both containers are indexed by cell, so the loop keeps to cells present in both; field
        // cells outside the routing grid keep the map's initial value.
        const IntRect shared = map.rect().intersected(m_state.routingCells.rect());
        for (int32_t y = shared.y1; y <= shared.y2; ++y) {
            for (int32_t x = shared.x1; x <= shared.x2; ++x) {
                const RoutingCell& c = m_state.routingCells(x, y);
                const bool covered = current->getCoveringBar(x, y).has_value();
                Float4& out = map(x, y);
                if (!covered) {
                    unsigned mask = 0;
                    for (const CellVector& link : c.links) {
                        // Each link sets the bit of its direction class, so two links of the same
                        // class count once. Classes 0 and 2 give 1 + 4 = 5, stored as 5 / 16 =
                        // 0.3125.
                        mask |= 1u << directionClass(link.x - x, link.y - y);
                    }
                    out.x = static_cast<float>(mask) / 16.0f;
                }
                // Routes cycle through six steps: route 7 gives 1 / 6. The highest step is 5 / 6,
                // so 1.0 is left to mean a cell without a route (-1).
                out.y = c.route == -1 ? 1.0f : static_cast<float>(c.route % 6) / 6.0f;
                // Cells under a bar show neither links nor joints, though their route value is
                // still written.
                out.z = !covered && c.joint != kJointNone ? 1.0f : 0.0f;
            }
        }
    }
    // The wrapper points at the local map, so receivers must take what they need before the signal
    // returns.
    Float4x2dArrayQtWrap wrap(&map);
    emit routingMapChanged(&wrap);
}

// The three evaluate calls differ only in the routing function they hand to startRouting.
void RoutingEvaluatorModel::evaluateRouting() {
    guardQmlCall("RoutingEvaluatorModel::evaluateRouting", [&] { startRouting(&routeClosestFirst); });
}

void RoutingEvaluatorModel::evaluateRouting1() {
    guardQmlCall("RoutingEvaluatorModel::evaluateRouting1", [&] { startRouting(&routeAssignThenOrder); });
}

void RoutingEvaluatorModel::evaluateRouting2() {
    guardQmlCall("RoutingEvaluatorModel::evaluateRouting2", [&] { startRouting(&routeRandomRestarts); });
}

// Does nothing without a power socket. The new task number is taken before the job is built, which
// makes late posts of earlier runs stale.
void RoutingEvaluatorModel::startRouting(Router route) {
    if (!editable() || m_state.powerSockets.empty()) {
        return;
    }
    // The field is copied because the editor may change its own while the worker reads.
    auto job = std::make_shared<RoutingJob>(this, ++m_taskId, route,
                                            std::make_shared<const RigidEditorField>(*field()), m_state,
                                            m_maxBarsForSocket, m_random);
    m_progress = 0;
    emit progressChanged();
    startRun(m_run, std::move(job));
}

void RoutingEvaluatorModel::finishRouting(uint64_t task, const std::shared_ptr<RoutingState>& result,
                                          const RoutingCounts& counts,
                                          const OndrixFramework::RandomGenerator& random, uint64_t searches) {
    guardQmlCall("RoutingEvaluatorModel::finishRouting", [&] {
        if (task != m_taskId || !busy()) {
            return; // stopped meanwhile
        }
        // The end is posted from inside route(), so the worker may not have returned yet; joining
        // waits for it before its result is moved out.
        m_run.join();
        m_state = std::move(*result);
        // Taking the advanced generator over lets the next run continue its sequence instead of
        // repeating this one.
        m_random = random;
        m_lastSearchCount = searches;
        setCounts(counts);
        saveState();
        emitRoutingMap();
        m_progress = 1.0;
        emit progressChanged();
        endRun(m_run);
    });
}

void RoutingEvaluatorModel::stopWorker() {
    // Moving the number on makes every post already queued by the run stale, including its end.
    // Cancelling alone could not do that, as the run may have finished before it saw the flag.
    ++m_taskId;
    cancelRun(m_run);
}

void RoutingEvaluatorModel::cancelCurrentTask() {
    guardQmlCall("RoutingEvaluatorModel::cancelCurrentTask", [&] {
        if (busy()) {
            stopWorker();
        }
    });
}

void RoutingEvaluatorModel::clearRouting() {
    guardQmlCall("RoutingEvaluatorModel::clearRouting", [&] {
        if (!editable()) {
            return;
        }
        RoutingGrid grid(*field(), m_state);
        grid.resetRoutingCells();
        // The counts are taken from the grid just reset, and the cleared state is saved so that
        // undo brings the routing back.
        setCounts(grid.countJointsAndPatches());
        saveState();
        emitRoutingMap();
    });
}

void RoutingEvaluatorModel::loadRouting(QString environmentName) {
    guardQmlCall("RoutingEvaluatorModel::loadRouting", [&] {
        if (!editable()) {
            return;
        }
        saveState();
        const auto current = field();
        // The serialized environment is passed along with the name, here and in saveRouting. A
        // failed load returns nothing and leaves the present routing in place.
        std::optional<RoutingState> loaded =
            m_files.load(environmentName, fieldEdit()->serializedEnvironment().toByteArray(), *current);
        if (!loaded) {
            return;
        }
        m_state = std::move(*loaded);
        RoutingGrid grid(*current, m_state);
        // The networks are evaluated before the joints are refreshed and counted, the same order
        // as after a hand edit.
        grid.evaluateNetworks();
        setCounts(grid.refreshJoints());
        saveState();
        emitRoutingMap();
        emit powerSocketsChanged();
    });
}

bool RoutingEvaluatorModel::saveRouting(QString environmentName) {
    return guardQmlCall("RoutingEvaluatorModel::saveRouting", false, [&] {
        if (!editable()) {
            return false;
        }
        return m_files.save(environmentName, fieldEdit()->serializedEnvironment().toByteArray(), m_state);
    });
}

void RoutingEvaluatorModel::dragStarted(QPoint point) {
    guardQmlCall("RoutingEvaluatorModel::dragStarted", [&] {
        // Drags lay cables, so they are ignored while sockets are being placed. Nothing is saved
        // here: the last history entry serves as the state before the drag.
        if (!editable() || m_powerSocketsPlacingMode || !inGrid(point)) {
            return;
        }
        m_dragOrigin = {point.x(), point.y()};
        m_dragging = true;
    });
}

void RoutingEvaluatorModel::dragTargetChanged(QPoint point) {
    guardQmlCall("RoutingEvaluatorModel::dragTargetChanged", [&] {
        const CellVector target{point.x(), point.y()};
        if (!editable() || !m_dragging || !inGrid(point) || target == m_dragOrigin) {
            return;
        }
        // A drag always redraws from the state saved before it.
        restore();
        RoutingGrid grid(*field(), m_state);
        grid.routeBetween(target, m_dragOrigin);
        // A negative result refuses the new path, and the routing returns to the state before the
        // drag; the refresh below then runs in either case.
        if (grid.evaluateNetworks() < 0) {
            restore();
        }
        refresh();
    });
}

void RoutingEvaluatorModel::dragStopped() {
    guardQmlCall("RoutingEvaluatorModel::dragStopped", [&] {
        // The moves in between were not saved, so a whole drag becomes one undo step.
        if (!busy() && m_dragging) {
            m_dragging = false;
            saveState();
        }
    });
}

void RoutingEvaluatorModel::doubleClicked(QPoint point) {
    guardQmlCall("RoutingEvaluatorModel::doubleClicked", [&] {
        if (!editable() || !inGrid(point)) {
            return;
        }
        const auto current = field();
        const CellVector c{point.x(), point.y()};
        RoutingGrid grid(*current, m_state);
        if (m_powerSocketsPlacingMode) {
            // A cell under a bar takes no socket; returning here also keeps the history unchanged.
            if (current->getCoveringBar(c.x, c.y)) {
                return;
            }
            qCDebug(lcEnvironment).nospace() << "coords: " << c.x << ", " << c.y;
            const IntRect r = m_state.routingCells.rect();
            // Sockets stand only on the outermost cells of the grid. With x and y running from 0
            // to 9, (0, 4) is accepted and (4, 4) is not. A second double click on a socket
            // removes it.
            if (c.x == r.x1 || c.x == r.x2 || c.y == r.y1 || c.y == r.y2) {
                auto& sockets = m_state.powerSockets;
                const auto found =
                    std::find_if(sockets.begin(), sockets.end(),
                                 [&](const PowerSocket& socket) { return socket.position == c; });
                if (found != sockets.end()) {
                    sockets.erase(found);
                } else {
                    sockets.push_back({c, 0});
                }
            }
        } else {
            grid.cutCablesAt(c);
        }
        // One check covers both kinds of edit: a refused socket or cut is taken back and leaves no
        // history entry.
        if (grid.evaluateNetworks() < 0) {
            restore();
        } else {
            saveState();
        }
        refresh();
        emit powerSocketsChanged();
    });
}

void RoutingEvaluatorModel::clicked(QPoint) {}

void RoutingEvaluatorModel::undo() {
    guardQmlCall("RoutingEvaluatorModel::undo", [&] {
        // The gate is tested first, so the history position does not move during a run. After a
        // step the sockets are signalled too, since each entry holds them along with the cells.
        if (!editable() || !m_history.undo()) {
            return;
        }
        restore();
        refresh();
        emit powerSocketsChanged();
        emit undoRedoStateChanged();
    });
}

void RoutingEvaluatorModel::redo() {
    guardQmlCall("RoutingEvaluatorModel::redo", [&] {
        if (!editable() || !m_history.redo()) {
            return;
        }
        restore();
        refresh();
        emit powerSocketsChanged();
        emit undoRedoStateChanged();
    });
}

bool RoutingEvaluatorModel::canUndo() {
    return m_history.canUndo();
}

bool RoutingEvaluatorModel::canRedo() {
    return m_history.canRedo();
}

// Stores a full copy of the routing, sockets included. During a run the call is ignored.
void RoutingEvaluatorModel::saveState() {
    guardQmlCall("RoutingEvaluatorModel::saveState", [&] {
        if (busy()) {
            return;
        }
        m_history.push(m_state);
        emit undoRedoStateChanged();
    });
}

} // namespace OndrixService
