package com.quill.server.realm.nt;

import java.util.Objects;

/** An account of the system, looked up and checked by the realm's natives. */
public final class NTUser {
    // The natives read the name and write the other two (words 0, 1 and 2).
    private final String name;
    private String homeDirectory;
    private String passwordText;

    public NTUser(String name) {
        RealmLibrary.load();
        this.name = Objects.requireNonNull(name, "name");
    }

    /**
     * Looks the account up: afterwards {@link #getHomeDirectory()} and
     * {@link #getPasswordText()} hold what the system reports (the empty text for a password
     * the system does not reveal), or null for an unknown account, in which case one line
     * saying why is printed on standard output.
     */
    public synchronized native void loadFromPasswd();

    /** Returns whether the system's logon accepts {@code password} for this account. */
    public native boolean checkCrypt(String password);

    public String getName() {
        return name;
    }

    public synchronized String getHomeDirectory() {
        return homeDirectory;
    }

    public synchronized String getPasswordText() {
        return passwordText;
    }
}
