#pragma once
// Finding a window's control by its object name in a test.
#include <QTest>

// Declares `variable`, the control `name` of `parent`, and fails the test when there is none.
#define FIND_CONTROL(Type, variable, parent, name)                                                                     \
    Type* variable = (parent)->findChild<Type*>(QStringLiteral(name));                                                 \
    QVERIFY2(variable, "no control named " name)
