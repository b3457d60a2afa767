#include "shell/ShellQmlTypes.h"

#include "shell/DrawerEventFilter.h"
#include "shell/Logging.h"
#include "shell/QmlModule.h"
#include "shell/RoundMask.h"
#include "shell/SvgDocument.h"
#include "shell/Toast.h"
#include "shell/UrlProvider.h"

#include <QtQml>

namespace OndrixService {

void registerShellQmlTypes() {
    qmlRegisterType<UrlProvider>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "UrlProviderCpp");
    qmlRegisterType<SvgDocument>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "SvgDocument");
    qmlRegisterType<DrawerEventFilter>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "DrawerEventFilter");
    qmlRegisterType<RoundMask>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "RoundMask");
    // The toast's enumeration, named "ToastDuration" in QML (ToastDuration.Short); the enum is
    // declared in Toast itself so that QML resolves show's second argument.
    // The program's log categories for QML: OndrixLog.debug("entities", text).
    qmlRegisterSingletonType<QmlLog>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "OndrixLog",
                                     [](QQmlEngine*, QJSEngine*) -> QObject* { return new QmlLog; });
    qmlRegisterUncreatableType<Toast>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "ToastDuration",
                                      QStringLiteral("Not create this!"));
}

} // namespace OndrixService
