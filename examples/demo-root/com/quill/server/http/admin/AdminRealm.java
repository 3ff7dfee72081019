package com.quill.server.http.admin;

import com.quill.server.realm.nt.NTUser;
import java.nio.charset.StandardCharsets;
import java.util.Base64;

/**
 * HTTP Basic authentication (RFC 7617) checked against the system's accounts by the kit's
 * realm: NTUser.checkCrypt asks PAM whether the password logs the account on.
 */
public final class AdminRealm {
    public static final String CHALLENGE = "Basic realm=\"skiff admin\", charset=\"UTF-8\"";

    private AdminRealm() {}

    /** The account an Authorization header proves, or null when it proves none. */
    public static String authenticate(String authorization) {
        if (authorization == null || !authorization.regionMatches(true, 0, "Basic ", 0, 6)) {
            return null;
        }
        String credentials;
        try {
            credentials = new String(Base64.getDecoder().decode(authorization.substring(6).trim()),
                    StandardCharsets.UTF_8);
        } catch (IllegalArgumentException notBase64) {
            return null;
        }
        int colon = credentials.indexOf(':');
        if (colon <= 0) {
            return null;
        }
        String name = credentials.substring(0, colon);
        return new NTUser(name).checkCrypt(credentials.substring(colon + 1)) ? name : null;
    }
}
