// The in-process activation entries of the storage service, compiled into each library that
// carries the service (OndrixStorage, OndrixStorageClient).
#include "service/StorageService.h"

#include <Ondrix/InterfaceContract/InterfaceContract.h>

using namespace Ondrix;
using InterfaceContract::ArrayIn;
using InterfaceContract::IInterface;

extern "C" ONDRIX_EXPORT int32_t DllGetActivationFactory(ArrayIn<char> activatableClassId,
                                                         IInterface** factory) {
    return InterfaceContract::Details::invoke([&] {
        if (!factory)
            throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null out pointer");
        *factory = nullptr;
        const std::string classId = InterfaceContract::toString(activatableClassId);
        if (classId != Storage::kStorageServiceClassId)
            throw InterfaceContract::Exception(Platform::kClassNotAvailable,
                                               "No activatable class " + classId);
        *factory = InterfaceContract::makeInterfaced<Platform::ActivationFactory<Storage::StorageService>>()
                       ->asInterface<IInterface>()
                       .detach();
    });
}

// The library may be unloaded once none of its objects is alive.
extern "C" ONDRIX_EXPORT int32_t DllCanUnloadNow() {
    return InterfaceContract::moduleState().liveObjects.load() == 0 ? Platform::kMayUnload
                                                                    : Platform::kMayNotUnload;
}
