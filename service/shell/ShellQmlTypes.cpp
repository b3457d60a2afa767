#include "shell/ShellQmlTypes.h"

#include "shell/DrawerEventFilter.h"
#include "shell/Logging.h"
#include "shell/QmlModule.h"
#include "shell/RoundMask.h"
#include "shell/SvgDocument.h"
#include "shell/Toast.h"
#include "shell/UrlProvider.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace OndrixService {

void registerShellQmlTypes() {
    registerQmlType<UrlProvider>(kQmlModule, "UrlProviderCpp");
    registerQmlType<SvgDocument>(kQmlModule, "SvgDocument");
    registerQmlType<DrawerEventFilter>(kQmlModule, "DrawerEventFilter");
    registerQmlType<RoundMask>(kQmlModule, "RoundMask");
    // The toast's enumeration, named "ToastDuration" in QML (ToastDuration.Short); the enum is
    // declared in Toast itself so that QML resolves show's second argument.
    // The program's log categories for QML: OndrixLog.debug("entities", text).
    registerSingletonQmlType<QmlLog>(kQmlModule, "OndrixLog",
                                     [](QQmlEngine*, QJSEngine*) -> QObject* { return new QmlLog; });
    registerUncreatableQmlType<Toast>(kQmlModule, "ToastDuration", QStringLiteral("Not create this!"));
}

} // namespace OndrixService
