package com.quill.server.realm.nt;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;

import org.junit.jupiter.api.Test;

/**
 * Runs under nss_wrapper and pam_wrapper (java/CMakeLists.txt sets them up): the accounts
 * are alice (home /home/alice, password "wonderland"), bob (/srv/users/bob) and carol (no
 * home), the normal accounts of the wrapped passwd file.
 */
class RealmTest {
    @Test
    void loadFromPasswdReadsTheAccountDatabase() {
        String[][] rows = {{"alice", "/home/alice"}, {"bob", "/srv/users/bob"}, {"carol", ""},
                {"nosuch", null}};
        for (String[] row : rows) {
            NTUser user = new NTUser(row[0]);
            user.loadFromPasswd();
            assertEquals(row[1], user.getHomeDirectory(), row[0]);
            assertEquals(row[1] == null ? null : "", user.getPasswordText(), row[0]);
        }
    }

    @Test
    void checkCryptAcceptsOnlyTheRightPassword() {
        NTUser alice = new NTUser("alice");
        assertTrue(alice.checkCrypt("wonderland"));
        assertFalse(alice.checkCrypt("wonderlan"));
        assertFalse(alice.checkCrypt(""));
        assertFalse(alice.checkCrypt(null));
        // The logon would see only the part before the NUL.
        assertFalse(alice.checkCrypt("wonderland\0anything"));
        assertFalse(new NTUser("nosuch").checkCrypt("wonderland"));
    }

    @Test
    void enumerationListsTheNormalAccountsInOrder() {
        NTUserEnumeration enumeration = new NTUserEnumeration(10);
        assertNull(enumeration.getNextUserName(), "nothing before setpwent");
        enumeration.setpwent();
        assertEquals(3, enumeration.getCount());
        List<String> names = new ArrayList<>();
        for (String name = enumeration.getNextUserName(); name != null;
                name = enumeration.getNextUserName()) {
            names.add(name);
        }
        assertEquals(List.of("alice", "bob", "carol"), names);

        NTUserEnumeration small = new NTUserEnumeration(2);
        small.setpwent();
        assertEquals(2, small.getCount());
        assertEquals("alice", small.getNextUserName());
        assertEquals("bob", small.getNextUserName());
        assertNull(small.getNextUserName());
    }
}
