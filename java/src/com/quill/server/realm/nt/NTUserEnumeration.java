package com.quill.server.realm.nt;

/**
 * The names of the system's normal accounts: {@link #setpwent()} lists them, then
 * {@link #getNextUserName()} hands them out one by one.
 */
public final class NTUserEnumeration {
    // The natives' words 0 (count), 1 (cursor) and 2 (names).
    private int count;
    private int cursor;
    private final String[] names;

    /** Makes room for at most {@code capacity} names. */
    public NTUserEnumeration(int capacity) {
        RealmLibrary.load();
        names = new String[capacity];
    }

    /** Lists the normal accounts (at most the capacity); on failure nothing changes. */
    public synchronized native void setpwent();

    /** Returns the next name of the listing, or null after the last. */
    public synchronized native String getNextUserName();

    /** Returns how many names the last listing holds. */
    public synchronized int getCount() {
        return count;
    }
}
