#include "core/Kit.h"

#include "core/Machine.h"
#include "diag/Diagnostic.h"

// Interim: the profiles are named but carry no chips yet.
KitProfile LoadKitProfile(const std::string& nameOrPath) {
    KitProfile profile;
    profile.name = nameOrPath;
    if (nameOrPath == "none" || nameOrPath == "teaching") return profile;
    throw Diagnostic(Diagnostic::KindError, 0, nameOrPath + ": no such kit profile");
}

Kit::Kit(Machine& machine) : machine_(machine) {}

Kit::~Kit() = default;

void Kit::Use(const KitProfile& profile) {
    profile_ = profile;
}

void Kit::Reset() {}
