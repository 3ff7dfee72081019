package quill.security.ember;

import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;

import org.junit.jupiter.api.Test;

class LibraryLoadingTest {
    /** Run in a VM without the bridge on its library path. */
    public static void main(String[] args) {
        new MD5().close();
    }

    private static String jarOf(Class<?> cls) throws Exception {
        return Path.of(cls.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }

    @Test
    void aMissingBridgeIsNamedWithWhatToSet() throws Exception {
        String java =
                System.getProperty("java.home") + File.separator + "bin" + File.separator + "java";
        String classPath = jarOf(LibraryLoadingTest.class) + File.pathSeparator + jarOf(MD5.class);
        Process vm = new ProcessBuilder(java, "-Djava.library.path=/nonexistent", "-cp", classPath,
                LibraryLoadingTest.class.getName())
                             .redirectErrorStream(true)
                             .start();
        vm.getOutputStream().close();
        String output = new String(vm.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertNotEquals(0, vm.waitFor());
        assertTrue(
                output.contains(
                        "UnsatisfiedLinkError: cannot load the kit's native library libcinder_jni.so:"
                        + " set java.library.path"),
                output);
        assertTrue(output.contains("LD_LIBRARY_PATH to the kit's lib folder"), output);
    }
}
