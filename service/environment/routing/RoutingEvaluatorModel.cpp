/*
 * Lets the user edit cable routes on a grid laid over the editor's field, and runs the automatic
 * strategies on a worker thread. Mouse slots change m_state through a short-lived RoutingGrid and
 * have the networks evaluated; a negative result brings back the history entry at m_historyIndex.
 * After an edit, refresh recounts the joints and sends a new map to the listeners. A routing run
 * works on copies and hands its result over through queued calls, which are dropped once m_taskId
 * has moved on. Loading and saving use a file name made from the environment's name and a hash of
 * its record.
 */
#include "environment/routing/RoutingEvaluatorModel.h"

#include "environment/Float4x2dArrayBackground.h"
#include "environment/Float4x2dArrayQtWrap.h"
#include "environment/QmlProperty.h"
#include "environment/RigidFieldEdit.h"
#include "environment/core/RoutingFile.h"
#include "environment/core/RoutingGrid.h"
#include "environment/core/RoutingStrategies.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"
#include "shell/RecordBytes.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace OndrixService {

namespace {

// Longer encoded names become a digest, so a file name stays far below the file system's limit.
constexpr int kMaxEncodedNameBytes = 200;
// Progress is posted to the GUI thread at most this often (fractions of the run).
constexpr double kProgressStep = 0.01;

// Turns an environment name into a file name part by escaping each UTF-8 byte outside A-Z, a-z,
// 0-9, '_' and '-': "a b" becomes "a%20b". '%' is escaped too, so two names cannot share an
// encoding, and '.' is escaped, so the dot that routingFileName adds is the only one in the file
// name.
QString encodeName(const QString& name) {
    QByteArray encoded;
    for (const char c : name.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '_' || byte == '-') {
            encoded.append(c);
        } else {
            encoded.append('%');
            // Each half of the byte is written as one hex digit, so small values keep their
            // leading zero: byte 10 gives "%0A".
            encoded.append(QByteArray::number(byte >> 4, 16).toUpper());
            encoded.append(QByteArray::number(byte & 15, 16).toUpper());
        }
    }
    // The limit applies to the encoded length, where an escaped byte takes three characters: 67
    // escaped bytes give 201 and switch to the digest, which has 66 characters with its "%%".
    if (encoded.size() > kMaxEncodedNameBytes) {
        // Percent-encoding never puts "%%" in a name, so a digest cannot meet a real name.
        return QStringLiteral("%%") +
               QString::fromLatin1(
                   QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
    }
    return QString::fromLatin1(encoded);
}

// Exactly the prefix and a 6-character hash text.
bool isRoutingFileOf(const QString& fileName, const QString& prefix) {
    // The exact length matters as much as the prefix: saveRouting deletes files that pass this
    // test, so a longer name that merely starts the same way must fail.
    if (fileName.size() != prefix.size() + 6 || !fileName.startsWith(prefix)) {
        return false;
    }
    for (int i = prefix.size(); i < fileName.size(); ++i) {
        const QChar c = fileName[i];
        // isLetterOrNumber accepts letters of every script, so the test against 128 narrows it to
        // ASCII.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_')) {
            return false;
        }
    }
    return true;
}

} // namespace

RoutingEvaluatorModel::RoutingEvaluatorModel(QObject* parent) : QObject(parent) {}

RoutingEvaluatorModel::~RoutingEvaluatorModel() {
    // The worker captures this, and destroying a std::thread that is still joinable ends the
    // program, so the thread must be joined before the members go.
    stopWorker();
}

RigidFieldEdit* RoutingEvaluatorModel::fieldEdit() const {
    return m_fieldEdit.data();
}

Float4x2dArrayBackground* RoutingEvaluatorModel::routingBackground() const {
    return m_routingBackground.data();
}

void RoutingEvaluatorModel::setRoutingBackground(Float4x2dArrayBackground* background) {
    writeQmlProperty("RoutingEvaluatorModel::setRoutingBackground", this, m_routingBackground, background);
}

void RoutingEvaluatorModel::setPowerSocketsPlacingMode(bool mode) {
    writeQmlProperty("RoutingEvaluatorModel::setPowerSocketsPlacingMode", this, m_powerSocketsPlacingMode,
                     mode, &RoutingEvaluatorModel::powerSocketsPlacingModeChanged);
}

void RoutingEvaluatorModel::setMaxBarsForSocket(int count) {
    writeQmlProperty("RoutingEvaluatorModel::setMaxBarsForSocket", this, m_maxBarsForSocket, count,
                     &RoutingEvaluatorModel::maxBarsForSocketChanged);
}

// Shared by the six count setters; whichever member changes, the same connectorsCountChanged
// signal reports it.
void RoutingEvaluatorModel::setCount(int32_t& member, int value) {
    writeQmlProperty("RoutingEvaluatorModel::setCount", this, member, static_cast<int32_t>(value),
                     &RoutingEvaluatorModel::connectorsCountChanged, Notify::OnChange);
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

std::shared_ptr<RigidEditorField> RoutingEvaluatorModel::field() const {
    return m_fieldEdit ? m_fieldEdit->getField() : nullptr;
}

// The precondition of nearly every edit. While a run is busy, finishRouting is going to replace
// m_state, so a change made meanwhile would be lost; the check of field() is what lets callers
// dereference it afterwards, and an empty grid has no cell to work on.
bool RoutingEvaluatorModel::editable() const {
    return !m_busy && field() && !m_state.routingCells.rect().isEmpty();
}

bool RoutingEvaluatorModel::inGrid(QPoint point) const {
    return m_state.routingCells.contains(point.x(), point.y());
}

QString RoutingEvaluatorModel::routingFolder() {
    // The path is worked out on the first call and then kept. Qt builds it from the organisation
    // and application names, so these must be set before that call.
    static const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/routing");
    return folder;
}

// The hash is taken over the serialized environment, so a routing is looked up by name and content
// together: once the record's hash changes, loadRouting looks for another file.
QString RoutingEvaluatorModel::routingFileName(const QString& environmentName, const QByteArray& record) {
    return encodeName(environmentName) + QLatin1Char('.') +
           QString::fromStdString(RoutingFile::hashText(toRecordBytes(record)));
}

void RoutingEvaluatorModel::onComponentCompleted() {
    guardQmlCall("RoutingEvaluatorModel::onComponentCompleted", 0, [&] {
        if (m_routingBackground) {
            // Connected before the emit below, so that the background receives the first map; the
            // unique connection keeps a repeated call from delivering each map twice.
            connect(this, &RoutingEvaluatorModel::routingMapChanged, m_routingBackground.data(),
                    &Float4x2dArrayBackground::onDataSourceChanged, Qt::UniqueConnection);
        }
        emitRoutingMap();
        return 0;
    });
}

void RoutingEvaluatorModel::setFieldEdit(RigidFieldEdit* fieldEdit) {
    guardQmlCall("RoutingEvaluatorModel::setFieldEdit", 0, [&] {
        // A running worker computes for the current field, so the editor must not be swapped under
        // it; the request is ignored, not postponed.
        if (m_busy) {
            return 0;
        }
        // A null editor is accepted and makes field() null, which switches editable() off; m_state
        // and the history stay as they are.
        m_fieldEdit = fieldEdit;
        if (!fieldEdit) {
            return 0;
        }
        // An editor without an environment yet gets its grid when the environment comes.
        connect(fieldEdit, &RigidFieldEdit::fieldSizeChanged, this,
                &RoutingEvaluatorModel::onFieldSizeChanged, Qt::UniqueConnection);
        if (const auto current = field()) {
            // The field is already there, so the grid is set up at once and becomes a history
            // entry, the state that later edits fall back to.
            RoutingGrid(*current, m_state).resetRoutingCells();
            saveState();
        }
        return 0;
    });
}

void RoutingEvaluatorModel::onFieldSizeChanged() {
    guardQmlCall("RoutingEvaluatorModel::onFieldSizeChanged", 0, [&] {
        const auto current = field();
        // Acts only while the grid is still empty and the field has cells. A later size change
        // therefore leaves existing routes alone, and emitRoutingMap copes with the two rectangles
        // being different.
        if (!m_busy && current && m_state.routingCells.rect().isEmpty() && !current->rect().isEmpty()) {
            RoutingGrid(*current, m_state).resetRoutingCells();
            saveState();
        }
        return 0;
    });
}

size_t RoutingEvaluatorModel::getPowerSocketsCount() {
    return m_state.powerSockets.size();
}

QPoint RoutingEvaluatorModel::getPowerSocket(size_t index) {
    return guardQmlCall("RoutingEvaluatorModel::getPowerSocket", QPoint(-1, -1), [&] {
        // The index may come from QML after a socket was removed, so one past the end gives (-1,
        // -1) instead of reading outside the vector.
        if (index >= m_state.powerSockets.size()) {
            return QPoint(-1, -1);
        }
        const CellVector p = m_state.powerSockets[index].position;
        return QPoint(p.x, p.y);
    });
}

void RoutingEvaluatorModel::setCounts(const RoutingCounts& counts) {
    m_counts = counts;
    emit connectorsCountChanged();
}

// Callers must have checked editable() first, because field() is dereferenced here without a test.
// The joints are recounted before the map is sent, since the map reads each cell's joint.
void RoutingEvaluatorModel::refresh() {
    setCounts(RoutingGrid(*field(), m_state).refreshJoints());
    emitRoutingMap();
}

void RoutingEvaluatorModel::restore() {
    // Copies the entry and does not move it, because the same entry is needed again for the next
    // step of a drag or for a later redo. With no entry at the index, m_state stays unchanged.
    if (m_historyIndex >= 0 && static_cast<std::size_t>(m_historyIndex) < m_history.size()) {
        m_state = m_history[static_cast<std::size_t>(m_historyIndex)];
    }
}

// Builds one Float4 per field cell from the routing: x holds the link directions, y the route and
// z the joint mark. Without a field an empty map is sent, so listeners are still told.
void RoutingEvaluatorModel::emitRoutingMap() {
    const auto current = field();
    Float4x2dArray map(current ? current->rect() : IntRect{});
    if (current) {
        // The field and the routing grid can differ in size; only cells present in both are read
        // and written, and the bounds are inclusive.
        const IntRect shared = map.rect().intersected(m_state.routingCells.rect());
        for (int32_t y = shared.y1; y <= shared.y2; ++y) {
            for (int32_t x = shared.x1; x <= shared.x2; ++x) {
                const RoutingCell& c = m_state.routingCells(x, y);
                const bool covered = current->getCoveringBar(x, y).has_value();
                Float4& out = map(x, y);
                if (!covered) {
                    // One bit is set per direction class, so links of classes 0 and 2 give 1 + 4 =
                    // 5, stored as 5 / 16 = 0.3125. Cells under a bar skip this, which hides their
                    // links while the route value below is still written.
                    unsigned mask = 0;
                    for (const CellVector& link : c.links) {
                        mask |= 1u << directionClass(link.x - x, link.y - y);
                    }
                    out.x = static_cast<float>(mask) / 16.0f;
                }
                // Routes share six values: route 8 gives 2 / 6, the same as route 2. The largest
                // is 5 / 6, so 1.0 is left to mean that the cell has no route.
                out.y = c.route == -1 ? 1.0f : static_cast<float>(c.route % 6) / 6.0f;
                out.z = !covered && c.joint != kJointNone ? 1.0f : 0.0f;
            }
        }
    }
    // Both the map and its wrapper live on this stack frame, so a receiver has to read them during
    // the emit; a queued connection would see a dangling pointer.
    Float4x2dArrayQtWrap wrap(&map);
    emit routingMapChanged(&wrap);
}

// This slot and the two after it differ only in the strategy they pass on.
void RoutingEvaluatorModel::evaluateRouting() {
    guardQmlCall("RoutingEvaluatorModel::evaluateRouting", 0, [&] {
        startRouting(Strategy::ClosestFirst);
        return 0;
    });
}

void RoutingEvaluatorModel::evaluateRouting1() {
    guardQmlCall("RoutingEvaluatorModel::evaluateRouting1", 0, [&] {
        startRouting(Strategy::AssignThenOrder);
        return 0;
    });
}

void RoutingEvaluatorModel::evaluateRouting2() {
    guardQmlCall("RoutingEvaluatorModel::evaluateRouting2", 0, [&] {
        startRouting(Strategy::RandomRestarts);
        return 0;
    });
}

void RoutingEvaluatorModel::startRouting(Strategy strategy) {
    // editable() also refuses a second run. That matters for m_worker below, since assigning to a
    // std::thread that is still joinable ends the program.
    if (!editable() || m_state.powerSockets.empty()) {
        return;
    }
    // The worker gets copies: the field (sharing its immutable tables) and the routing, so the
    // GUI thread's objects are never read from two threads.
    auto fieldCopy = std::make_shared<const RigidEditorField>(*field());
    auto result = std::make_shared<RoutingState>(m_state);
    // Shared between model and worker, so the flag outlives m_cancel being reset in stopWorker.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Tags everything this run queues. If the run is number 5 and gets stopped, m_taskId becomes
    // 6, and calls still waiting with 5 are ignored.
    const uint64_t task = ++m_taskId;
    const int32_t maxBars = m_maxBarsForSocket;
    // The worker advances its own copy. finishRouting stores it back, so the next run continues
    // the sequence, while a stopped run leaves m_random where it was.
    OndrixFramework::RandomGenerator random = m_random;
    m_cancel = cancel;
    m_progress = 0;
    emit progressChanged();
    setBusy(true);
    m_worker = std::thread([this, strategy, fieldCopy, result, cancel, task, maxBars, random]() mutable {
        RoutingGrid grid(*fieldCopy, *result);
        grid.setCancelFlag(cancel.get());
        double posted = 0;
        RoutingRun run;
        run.maxBarsForSocket = maxBars;
        run.random = &random;
        run.progress = [&](double value) {
            // With 0.20 posted last, 0.205 is skipped and 0.212 goes out. The end of the run is
            // posted however small the step, so the display can reach 1.0.
            if (value - posted >= kProgressStep || value >= 1.0) {
                posted = value;
                // Queued with this as the context object, the call runs in the model's own thread,
                // which keeps m_taskId, m_busy and m_progress out of the worker's hands.
                QMetaObject::invokeMethod(
                    this,
                    [this, task, value] {
                        if (task == m_taskId && m_busy) {
                            m_progress = value;
                            emit progressChanged();
                        }
                    },
                    Qt::QueuedConnection);
            }
        };
        RoutingCounts counts;
        try {
            switch (strategy) {
            case Strategy::ClosestFirst:
                counts = routeClosestFirst(grid, run);
                break;
            case Strategy::AssignThenOrder:
                counts = routeAssignThenOrder(grid, run);
                break;
            case Strategy::RandomRestarts:
                counts = routeRandomRestarts(grid, run);
                break;
            }
        } catch (const RoutingCancelled&) {
            // The flag is set only by stopWorker, which resets the model itself, so there is
            // nothing to report.
            return;
        } catch (const std::exception& e) {
            qCWarning(lcEnvironment).nospace() << "exception in RoutingEvaluatorModel routing: " << e.what();
            // stopWorker joins m_worker, and a thread cannot join itself, so the cleanup is queued
            // to the model's thread. The partial result is dropped and m_state stays as it was
            // before the run.
            QMetaObject::invokeMethod(
                this,
                [this, task] {
                    if (task == m_taskId) {
                        stopWorker();
                    }
                },
                Qt::QueuedConnection);
            return;
        }
        // Read here because the grid is a local of the worker and is gone by the time the queued
        // call runs.
        const uint64_t searches = grid.searches();
        QMetaObject::invokeMethod(
            this,
            [this, task, result, counts, random, searches] {
                finishRouting(task, result, counts, random, searches);
            },
            Qt::QueuedConnection);
    });
}

// Takes over a finished run in the model's thread. A result can still be waiting in the event
// queue when its run is cancelled, hence the check of the task number first.
void RoutingEvaluatorModel::finishRouting(uint64_t task, const std::shared_ptr<RoutingState>& result,
                                          const RoutingCounts& counts,
                                          const OndrixFramework::RandomGenerator& random, uint64_t searches) {
    guardQmlCall("RoutingEvaluatorModel::finishRouting", 0, [&] {
        if (task != m_taskId || !m_busy) {
            return 0; // stopped meanwhile
        }
        // Posting this call was the worker's last step, so the join is short. It has to come
        // before the move below, as the worker's grid refers to the same result, and it leaves
        // m_worker ready for the next run.
        if (m_worker.joinable()) {
            m_worker.join();
        }
        m_state = std::move(*result);
        m_random = random;
        m_lastSearchCount = searches;
        setCounts(counts);
        saveState();
        emitRoutingMap();
        m_progress = 1.0;
        emit progressChanged();
        setBusy(false);
        return 0;
    });
}

// Blocks the calling thread until the worker has noticed the flag and returned. The flag must be
// set before the join, or the wait would last for the whole run.
void RoutingEvaluatorModel::stopWorker() {
    if (m_cancel) {
        m_cancel->store(true);
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
    // Raised after the join, when the worker can queue nothing more, so all of its waiting calls
    // carry an outdated number.
    ++m_taskId;
    m_cancel.reset();
    setBusy(false);
}

void RoutingEvaluatorModel::cancelCurrentTask() {
    guardQmlCall("RoutingEvaluatorModel::cancelCurrentTask", 0, [&] {
        // The worker only ever changed its copy, so cancelling leaves the routing on screen as it
        // was.
        if (m_busy) {
            stopWorker();
        }
        return 0;
    });
}

void RoutingEvaluatorModel::setBusy(bool busy) {
    // Signals real changes only, so stopWorker on an idle model, as in the destructor, stays
    // silent.
    if (m_busy != busy) {
        m_busy = busy;
        emit busyChanged();
    }
}

void RoutingEvaluatorModel::clearRouting() {
    guardQmlCall("RoutingEvaluatorModel::clearRouting", 0, [&] {
        if (!editable()) {
            return 0;
        }
        RoutingGrid grid(*field(), m_state);
        grid.resetRoutingCells();
        setCounts(grid.countJointsAndPatches());
        saveState();
        emitRoutingMap();
        return 0;
    });
}

void RoutingEvaluatorModel::loadRouting(QString environmentName) {
    guardQmlCall("RoutingEvaluatorModel::loadRouting", 0, [&] {
        if (!editable()) {
            return 0;
        }
        // Saved before the file is even looked for, so a missing file adds an entry as well. After
        // the entry made on the editor's arrival this is index 1, the lowest that undo() goes back
        // to.
        saveState();
        const auto current = field();
        const QString path =
            routingFolder() + QLatin1Char('/') +
            routingFileName(environmentName, m_fieldEdit->serializedEnvironment().toByteArray());
        QFile file(path);
        if (!file.exists()) {
            qCDebug(lcEnvironment).nospace()
                << "RoutingEvaluatorModel::loadRouting: file not exist: " << path;
            return 0;
        }
        // The bound follows from the field, so an oversized file is turned down before any of it
        // is read into memory.
        const qint64 limit = static_cast<qint64>(RoutingFile::maxSize(*current));
        if (file.size() > limit) {
            qCWarning(lcEnvironment).nospace()
                << "RoutingEvaluatorModel::loadRouting: " << path << " has " << file.size()
                << " bytes, more than a routing of this field can have (" << limit << ")";
            return 0;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcEnvironment).nospace()
                << "RoutingEvaluatorModel::loadRouting: cannot read " << path << ": " << file.errorString();
            return 0;
        }
        // The read is capped too, in case the file grows after its size was checked.
        const QByteArray bytes = file.read(limit + 1);
        // Parsed into a local, so a file that fails halfway leaves m_state untouched.
        RoutingState loaded;
        try {
            loaded = RoutingFile::parse(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                        static_cast<std::size_t>(bytes.size()), *current);
        } catch (const std::exception& e) {
            qCWarning(lcEnvironment).nospace()
                << "RoutingEvaluatorModel::loadRouting: " << path << ": " << e.what();
            return 0;
        }
        m_state = std::move(loaded);
        RoutingGrid grid(*current, m_state);
        // Networks come before joints, the same order the mouse edits keep.
        grid.evaluateNetworks();
        setCounts(grid.refreshJoints());
        saveState();
        emitRoutingMap();
        // The loaded state brings its own list of sockets, which QML has to fetch again.
        emit powerSocketsChanged();
        return 0;
    });
}

bool RoutingEvaluatorModel::saveRouting(QString environmentName) {
    return guardQmlCall("RoutingEvaluatorModel::saveRouting", false, [&] {
        if (!editable()) {
            return false;
        }
        const QString folder = routingFolder();
        const QString name =
            routingFileName(environmentName, m_fieldEdit->serializedEnvironment().toByteArray());
        if (!QDir().mkpath(folder)) {
            qCWarning(lcEnvironment).nospace() << "mkdir failed: " << folder;
            return false;
        }
        const std::vector<uint8_t> body = RoutingFile::serialize(m_state);
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failure on the
        // way leaves an earlier routing of the same name intact.
        QSaveFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly)) {
            qCWarning(lcEnvironment).nospace() << "RoutingEvaluatorModel::saveRouting: cannot write "
                                               << file.fileName() << ": " << file.errorString();
            return false;
        }
        if (file.write(reinterpret_cast<const char*>(body.data()), static_cast<qint64>(body.size())) !=
                static_cast<qint64>(body.size()) ||
            !file.commit()) {
            qCWarning(lcEnvironment).nospace() << "RoutingEvaluatorModel::saveRouting: writing "
                                               << file.fileName() << " failed: " << file.errorString();
            return false;
        }
        // Only now, with the new file in place, the environment's older routing goes.
        const QString prefix = encodeName(environmentName) + QLatin1Char('.');
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::NoSymLinks, QDir::Name);
        for (const QString& other : files) {
            // The order of the tests guards the deletion: first the file just written is spared,
            // then files of other environments, and only then is remove called. A failed removal
            // is logged but does not make the save fail.
            if (other != name && isRoutingFileOf(other, prefix) &&
                !QFile::remove(folder + QLatin1Char('/') + other)) {
                qCWarning(lcEnvironment).nospace()
                    << "RoutingEvaluatorModel::saveRouting: could not remove the older " << other;
            }
        }
        return true;
    });
}

void RoutingEvaluatorModel::dragStarted(QPoint point) {
    guardQmlCall("RoutingEvaluatorModel::dragStarted", 0, [&] {
        if (!editable() || m_powerSocketsPlacingMode || !inGrid(point)) {
            return 0;
        }
        // Only the origin is remembered; m_state first changes when the pointer reaches another
        // cell.
        m_dragOrigin = {point.x(), point.y()};
        m_dragging = true;
        return 0;
    });
}

void RoutingEvaluatorModel::dragTargetChanged(QPoint point) {
    guardQmlCall("RoutingEvaluatorModel::dragTargetChanged", 0, [&] {
        const CellVector target{point.x(), point.y()};
        if (!editable() || !m_dragging || !inGrid(point) || target == m_dragOrigin) {
            return 0;
        }
        // A drag always redraws from the state saved before it.
        restore();
        RoutingGrid grid(*field(), m_state);
        grid.routeBetween(target, m_dragOrigin);
        // A negative result rejects the new cable, and the view goes back to the state before the
        // drag. refresh is needed either way, since restore has changed m_state too.
        if (grid.evaluateNetworks() < 0) {
            restore();
        }
        refresh();
        return 0;
    });
}

void RoutingEvaluatorModel::dragStopped() {
    guardQmlCall("RoutingEvaluatorModel::dragStopped", 0, [&] {
        if (!m_busy && m_dragging) {
            m_dragging = false;
            // The steps of a drag are not saved one by one, so undo takes back the whole drag at
            // once.
            saveState();
        }
        return 0;
    });
}

// In placing mode a double click adds or removes a socket; otherwise it cuts the cables at the
// cell. Both ways end in the same network evaluation, which decides between keeping the change and
// restoring the last entry.
void RoutingEvaluatorModel::doubleClicked(QPoint point) {
    guardQmlCall("RoutingEvaluatorModel::doubleClicked", 0, [&] {
        if (!editable() || !inGrid(point)) {
            return 0;
        }
        const auto current = field();
        const CellVector c{point.x(), point.y()};
        RoutingGrid grid(*current, m_state);
        if (m_powerSocketsPlacingMode) {
            if (current->getCoveringBar(c.x, c.y)) {
                return 0;
            }
            qCDebug(lcEnvironment).nospace() << "coords: " << c.x << ", " << c.y;
            const IntRect r = m_state.routingCells.rect();
            // Sockets go on the outer edge only: in a grid from (0, 0) to (9, 4), cell (9, 2)
            // qualifies and (5, 2) does not.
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
        if (grid.evaluateNetworks() < 0) {
            restore();
        } else {
            saveState();
        }
        refresh();
        emit powerSocketsChanged();
        return 0;
    });
}

void RoutingEvaluatorModel::clicked(QPoint) {}

void RoutingEvaluatorModel::undo() {
    guardQmlCall("RoutingEvaluatorModel::undo", 0, [&] {
        if (!editable() || m_historyIndex < 2) {
            return 0;
        }
        // The entry left behind stays in m_history for redo. The counts are not part of an entry,
        // so refresh works them out again from the restored state.
        --m_historyIndex;
        restore();
        refresh();
        emit powerSocketsChanged();
        emit undoRedoStateChanged();
        return 0;
    });
}

void RoutingEvaluatorModel::redo() {
    guardQmlCall("RoutingEvaluatorModel::redo", 0, [&] {
        if (!editable() || !canRedo()) {
            return 0;
        }
        ++m_historyIndex;
        restore();
        refresh();
        emit powerSocketsChanged();
        emit undoRedoStateChanged();
        return 0;
    });
}

bool RoutingEvaluatorModel::canUndo() {
    // The two oldest entries are the editor's arrival and the state before loading the file.
    return m_historyIndex > 1;
}

bool RoutingEvaluatorModel::canRedo() {
    // The size is unsigned, so the first test keeps size() - 1 from wrapping on an empty history,
    // and the second keeps a negative index from turning into a huge one. With four entries, index
    // 2 can redo and index 3 cannot.
    return m_history.size() >= 2 && m_historyIndex >= 0 &&
           static_cast<std::size_t>(m_historyIndex) < m_history.size() - 1;
}

void RoutingEvaluatorModel::saveState() {
    guardQmlCall("RoutingEvaluatorModel::saveState", 0, [&] {
        if (m_busy) {
            return 0;
        }
        // A new entry discards those that redo could have reached: with five entries and index 2,
        // the list is cut to three, the new state becomes the fourth and the index moves to 3.
        if (static_cast<std::size_t>(m_historyIndex + 1) < m_history.size()) {
            m_history.resize(static_cast<std::size_t>(m_historyIndex + 1));
        }
        m_history.push_back(m_state);
        m_historyIndex = static_cast<int32_t>(m_history.size()) - 1;
        emit undoRedoStateChanged();
        return 0;
    });
}

} // namespace OndrixService
