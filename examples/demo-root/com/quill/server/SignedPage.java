package com.quill.server;

import java.nio.charset.StandardCharsets;
import java.security.GeneralSecurityException;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.Provider;
import java.security.Signature;
import java.util.Base64;
import quill.security.provider.CinderProvider;

/**
 * A page and its detached MD5withRSA signature, made with a key that the kit's Cinder
 * provider generates when the server starts; the public key is served as PEM so that anyone
 * can check the signature (openssl dgst -md5 -verify key.pem -signature page.sig page).
 */
final class SignedPage {
    final byte[] page;
    final byte[] signature;
    final byte[] publicKeyPem;
    final int keyBits;

    SignedPage(String text, int keyBits) throws GeneralSecurityException {
        Provider cinder = new CinderProvider();
        KeyPairGenerator generator = KeyPairGenerator.getInstance("RSA", cinder);
        generator.initialize(keyBits);
        KeyPair pair = generator.generateKeyPair();

        Signature signer = Signature.getInstance("MD5withRSA", cinder);
        signer.initSign(pair.getPrivate());
        page = text.getBytes(StandardCharsets.UTF_8);
        signer.update(page);
        signature = signer.sign();
        publicKeyPem = ("-----BEGIN PUBLIC KEY-----\n"
                + Base64.getMimeEncoder(64, new byte[] {'\n'})
                        .encodeToString(pair.getPublic().getEncoded())
                + "\n-----END PUBLIC KEY-----\n").getBytes(StandardCharsets.US_ASCII);
        this.keyBits = keyBits;
    }
}
