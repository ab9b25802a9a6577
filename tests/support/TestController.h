/*
 * Lets tests drive session state by hand: restoreSession does nothing, finishRestore, signIn and
 * signOut call setState, and registerActivity only counts calls.
 */
#pragma once

#include "core/auth/AuthController.h"

// A session controller the tests steer by hand.
class TestController : public kelvara::AuthController {
public:
    using AuthController::AuthController;

    void restoreSession() override {}
    void registerActivity() noexcept override { ++activity; }

    void finishRestore(bool signedIn) { setState(false, signedIn); }
    void signIn() { setState(false, true); }
    void signOut() { setState(false, false); }

    int activity = 0;
};
