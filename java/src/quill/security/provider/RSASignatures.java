package quill.security.provider;

import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidKeyException;
import java.security.InvalidParameterException;
import java.security.PrivateKey;
import java.security.PublicKey;
import java.security.SignatureException;
import java.security.SignatureSpi;
import java.security.spec.AlgorithmParameterSpec;
import java.util.function.Supplier;
import quill.security.ember.EmberSig;
import quill.security.ember.MD2RSA;
import quill.security.ember.MD5RSA;
import quill.security.ember.RSAPrivateKey;
import quill.security.ember.RSAPublicKey;

/** MD5withRSA and MD2withRSA (PKCS #1 v1.5 signatures, RFC 8017 section 8.2). */
final class RSASignatures {
    private RSASignatures() {}

    static final class MD5withRSA extends Base {
        MD5withRSA() {
            super(MD5RSA::new);
        }
    }

    static final class MD2withRSA extends Base {
        MD2withRSA() {
            super(MD2RSA::new);
        }
    }

    /**
     * One native signature object, re-armed with the same key after every sign or verify
     * (the JCA's reset), and the native key made from the caller's key, kept while the
     * caller passes the same key object again.
     */
    abstract static class Base extends SignatureSpi {
        private final EmberSig signature;
        private java.security.Key callerKey;
        private AutoCloseable nativeKey;
        private int signatureLength;
        private boolean armed;

        Base(Supplier<EmberSig> factory) {
            signature = factory.get();
        }

        @Override
        protected void engineInitSign(PrivateKey key) throws InvalidKeyException {
            bind(key, key == callerKey && nativeKey instanceof RSAPrivateKey own
                    ? own : EmberKeys.privateKey(key));
        }

        @Override
        protected void engineInitVerify(PublicKey key) throws InvalidKeyException {
            bind(key, key == callerKey && nativeKey instanceof RSAPublicKey own
                    ? own : EmberKeys.publicKey(key));
        }

        @Override
        protected void engineUpdate(byte b) throws SignatureException {
            engineUpdate(new byte[] {b}, 0, 1);
        }

        @Override
        protected void engineUpdate(byte[] data, int offset, int length) throws SignatureException {
            rearm();
            try {
                signature.update(data, offset, length);
            } catch (SecurityException e) {
                throw new SignatureException(e.getMessage(), e);
            }
        }

        @Override
        protected byte[] engineSign() throws SignatureException {
            rearm();
            armed = false;
            try {
                return signature.sign();
            } catch (SecurityException e) {
                throw new SignatureException(e.getMessage(), e);
            }
        }

        @Override
        protected boolean engineVerify(byte[] signatureOctets) throws SignatureException {
            rearm();
            armed = false;
            if (signatureOctets.length != signatureLength) {
                throw new SignatureException("signature length " + signatureOctets.length
                        + " is not the modulus length " + signatureLength);
            }
            return signature.verify(signatureOctets);
        }

        @Override
        @Deprecated
        protected void engineSetParameter(String param, Object value) {
            throw new InvalidParameterException("no parameters");
        }

        @Override
        protected void engineSetParameter(AlgorithmParameterSpec params)
                throws InvalidAlgorithmParameterException {
            if (params != null) {
                throw new InvalidAlgorithmParameterException(
                        "PKCS #1 v1.5 signatures take no parameters");
            }
        }

        @Override
        @Deprecated
        protected Object engineGetParameter(String param) {
            throw new InvalidParameterException("no parameters");
        }

        /** Arms the native signature with |boundKey|, made from |key|, and keeps both. */
        private void bind(java.security.Key key, AutoCloseable boundKey)
                throws InvalidKeyException {
            try {
                arm(boundKey);
            } catch (SecurityException e) {
                if (boundKey != nativeKey) {
                    close(boundKey);
                }
                armed = false;
                throw new InvalidKeyException("the native library refused the key", e);
            }
            if (boundKey != nativeKey) {
                closeNativeKey();
            }
            callerKey = key;
            nativeKey = boundKey;
            signatureLength = EmberKeys.modulusOctets(key);
            armed = true;
        }

        /** After a sign or verify the native object starts over with the same key. */
        private void rearm() throws SignatureException {
            if (armed) {
                return;
            }
            try {
                arm(nativeKey);
            } catch (SecurityException e) {
                throw new SignatureException(e.getMessage(), e);
            }
            armed = true;
        }

        private void arm(AutoCloseable key) {
            if (key instanceof RSAPrivateKey privateKey) {
                signature.initSign(privateKey);
            } else {
                signature.initVerify((RSAPublicKey) key);
            }
        }

        private void closeNativeKey() {
            if (nativeKey != null) {
                close(nativeKey);
            }
        }

        private static void close(AutoCloseable key) {
            try {
                key.close();
            } catch (Exception e) {
                throw new IllegalStateException(e);
            }
        }
    }
}
