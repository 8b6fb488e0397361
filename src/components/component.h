#pragma once

#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QUuid>
#include <QVariant>

#include <stdexcept>

namespace components {

using DispId = int;

// A failure inside a component; its text is what the component said about it.
class ComponentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Base of every interface a component can hand out through queryInterface().
class Interface {
public:
    virtual ~Interface() = default;

protected:
    Interface() = default;
    Interface(const Interface&) = default;
    Interface& operator=(const Interface&) = default;
};

// An object that a window hosts by class id: it takes the saved state that the window
// definition carries for it, hands out its interfaces by id, exposes properties by
// dispatch id and raises its events by dispatch id.
//
// Everything here is called on the GUI thread, and the signals are emitted there too:
// a component that works on other threads brings its results home itself.
class Component : public QObject {
    Q_OBJECT

public:
    ~Component() override = default;

    // The bytes the window definition keeps for this component. Throws ComponentError
    // when they are not in the component's layout.
    virtual void loadState(QByteArrayView savedState) = 0;

    // The interface with this id, or nullptr when the component does not provide it.
    virtual Interface* queryInterface(const QUuid& interfaceId) = 0;

    // Property access by dispatch id; both throw ComponentError on failure.
    virtual QVariant getProperty(DispId id) = 0;
    virtual void putProperty(DispId id, const QVariant& value) = 0;

signals:
    // One of the component's events, with its arguments in declaration order. A failure
    // after the call that caused it had returned (the sound server went away, say) is one of
    // the component's events too.
    void eventRaised(components::DispId id, const QList<QVariant>& arguments);

protected:
    Component() = default;
};

} // namespace components
