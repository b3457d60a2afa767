#pragma once

#include "environment/core/RoutingState.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace OndrixService {

class RigidEditorField;

// The routing files of the environments, one per environment and version of it, in one folder.
// A file is named by the environment's name and the hash text of its record, so a routing is
// found again only for the environment exactly as it was saved.
class RoutingFileStore {
public:
    explicit RoutingFileStore(QString folder = defaultFolder());

    // Where the program keeps routing files, fixed on first use.
    static QString defaultFolder();
    const QString& folder() const { return m_folder; }
    // The name percent-encoded outside [A-Za-z0-9_-] (a digest of it when that grows past 200
    // bytes), ".", then the hash text of the record.
    static QString fileName(const QString& environmentName, const QByteArray& record);

    // The saved routing of the environment, read within the largest size a routing of the field
    // can have; none (logged) when there is no such file or it does not fit the field.
    std::optional<RoutingState> load(const QString& environmentName, const QByteArray& record,
                                     const RigidEditorField& field) const;
    // Written atomically; the environment's older files go only after success. False (logged)
    // when nothing was saved.
    bool save(const QString& environmentName, const QByteArray& record, const RoutingState& state) const;

private:
    QString m_folder;
};

} // namespace OndrixService
