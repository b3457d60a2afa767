#pragma once

// The interface contract runtime: everything a deliverable needs to expose or call interfaces.
#include <Ondrix/InterfaceContract/IExceptionData.h>
#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/ILibraryUnloader.h>
#include <Ondrix/InterfaceContract/IUnsafe.h>
#include <Ondrix/InterfaceContract/InterfaceId.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>
#include <Ondrix/InterfaceContract/LibraryEntry.h>
#include <Ondrix/InterfaceContract/Marshalling.h>
#include <Ondrix/InterfaceContract/ModuleState.h>
#include <Ondrix/InterfaceContract/ObjectModel.h>
#include <Ondrix/InterfaceContract/OutPointer.h>
#include <Ondrix/InterfaceContract/Result.h>
