import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.ts'],
    // A limit that only stops a hung test: a busy machine takes seconds for what takes milliseconds.
    testTimeout: 60_000,
  },
});
