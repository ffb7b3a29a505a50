#include "asm/CMyException.h"
#include "core/C8085Object.h"

// CALL 0005h. No kit services are attached yet: every service is unknown.
void C8085Object::SystemCall() {
    Throw(CMyException::KindError, ErrCode::BadSystemCall, " Bad System Call ");
}
